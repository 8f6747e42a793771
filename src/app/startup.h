#pragma once
// The program's start: the message loop of the UI thread and the start-up thread, which
// initialises, runs the start-up scans and then the session.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/lifecycle_threads.h"
#include "simlink/sim_client.h"

namespace hvl {

// A thread with a stop request. Assigning a new thread first asks the old one to stop and
// joins it; so does the end of the program.
using StoppableThread = std::jthread;

// The start-up thread (written by the UI thread only).
extern StoppableThread startUpThread;
// The Weather Reader and the Traffic Reader of the session: joined by the restart once they
// have ended, by the next session's start, or at the end of the program.
extern StoppableThread weatherReaderThread;
extern StoppableThread trafficReaderThread;
extern std::mutex readerThreadsMutex;
// Joins the readers that have ended. With wait, asks both to stop and waits up to bound for
// them first; one that still runs then is let go, so that the end of the program keeps its
// bound.
void gf_joinReaderThreads(bool wait, std::chrono::milliseconds bound = {});

// Set while a start-up thread runs (its session and main loop included): the engine's
// containers are its own until it ends.
extern std::atomic<bool> startUpThreadRunning;

extern std::atomic<bool> dbaseLoaded;
// LATERAL_RANGE as loaded: the manual radius that switching AUTO_RANGE off puts back.
extern std::atomic<int> manualLateralRange;

// The simulator's own scenery folder, which the add-on airport scan leaves out.
std::filesystem::path gf_stockSceneryPath();
void gf_setStockSceneryPath(const std::filesystem::path& path);

// Points the hooks of the lower layers at the application: the exit a request starts, the
// repaint of the window, the settings' controls and the parking controls.
void gf_installApplicationHooks();

// The UI thread's part: window class, window, data folder, first WM_APP + 1, message loop.
int gf_guiMain(void* instance);

// WM_APP + 1 reached the main window (posted after its creation and at every restart):
// starts the start-up thread. Runs on the UI thread.
void gf_onStartUpMessage();

void lf_startUpVNTR(std::stop_token stop);
void lf_initialise();
void lf_createDataFolders();
// Removes the temporary files that a killed run of the program left in the folders it writes
// to (downloads, atomic saves); every other file stays. Returns the files removed.
std::vector<std::filesystem::path> lf_removeStaleTemporaryFiles();
void lf_enableRunControls();
void lf_applySimTimeSetting();
void lf_detectSimInstall();
void lf_checkStockSceneryPath();
std::string lf_formatWithProgramName(std::string_view format);

// Seconds the start-up holds before it may visit the live traffic service again: 2 s after
// the last visit, never more (a last visit in the future does not hold for years).
int lf_holdSeconds(std::int64_t now, std::int64_t lastVisit);

// Asks the lifecycle threads to stop and joins them: the end of the process.
void gf_stopLifecycleThreads();

}  // namespace hvl
