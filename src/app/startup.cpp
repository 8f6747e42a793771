/*
 * Brings the program up and takes its threads down again. gf_guiMain installs the hooks, creates
 * the window and runs the message loop, while lf_startUpVNTR works on its own thread: it loads and
 * migrates the settings, reads the reference data, finds the simulator, runs the scans that are
 * due and then enters the session. Problems on that thread travel as exceptions to its one
 * handler, and exit requests are tested between the long steps. The reader threads are shared with
 * the session under readerThreadsMutex, and gf_stopLifecycleThreads ends everything in a fixed
 * order.
 */
#include "app/startup.h"

#include <cstdlib>
#include <utility>

#include "airports/airport_files.h"
#include "airports/learned_parking.h"
#include "app/controls.h"
#include "app/edit_fields.h"
#include "app/exit_restart.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/migration.h"
#include "app/parameter_controls.h"
#include "app/session.h"
#include "app/startup_scans.h"
#include "engine/engine_state.h"
#include "engine/parking_lock.h"
#include "feed/service_client.h"
#include "parking/park_airport_list.h"
#include "parking/plan/plan_hooks.h"
#include "platform/format.h"
#include "platform/os/atomic_file.h"
#include "platform/os/clock.h"
#include "platform/os/text_convert.h"
#include "refdata/airports_database.h"
#include "refdata/reference_database.h"
#include "refdata/update_check.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/folder_helpers.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/sim_install.h"
#include "shell/status_line.h"
#include "shell/time_slots.h"
#include "simlink/flight_plans.h"
#include "simlink/user_aircraft.h"

namespace hvl {

StoppableThread startUpThread;
StoppableThread weatherReaderThread;
StoppableThread trafficReaderThread;
// Guards both reader slots, which the session fills and gf_joinReaderThreads empties.
std::mutex readerThreadsMutex;

std::atomic<bool> startUpThreadRunning{false};
// Set once the reference database has been read, and kept across a restart so that the reading is
// not repeated.
std::atomic<bool> dbaseLoaded{false};
// The lateral range to go back to when the automatic range is not in charge. It is kept apart
// because gf_computeAutoRange overwrites LATERAL_RANGE itself.
std::atomic<int> manualLateralRange{40};

namespace {

// Guards stockSceneryPath. A path is not atomic, so the getter returns a copy made under the lock
// and never a reference.
std::mutex stockSceneryMutex;
std::filesystem::path stockSceneryPath;

const std::u16string windowClassName = u"VNTR_P3D";

// Counts the start-up thread for as long as it runs, also when it ends by an exception.
struct ActiveThread {
  ActiveThread() {
    startUpThreadRunning = true;
    ++activeThreads;
  }
  ~ActiveThread() {
    startUpThreadRunning = false;
    --activeThreads;
  }
  // A copy would lower activeThreads a second time when it is destroyed.
  ActiveThread(const ActiveThread&) = delete;
  ActiveThread& operator=(const ActiveThread&) = delete;
};

void lf_repaint(const WindowBand& band) { gf_invalidateBand(band); }

}  // namespace

std::filesystem::path gf_stockSceneryPath() {
  std::lock_guard lock(stockSceneryMutex);
  return stockSceneryPath;
}

void gf_setStockSceneryPath(const std::filesystem::path& path) {
  std::lock_guard lock(stockSceneryMutex);
  stockSceneryPath = path;
}

// The name is passed twice because a text may hold two placeholders: "{} must be run from the {}
// folder!" becomes "VNTR_P3D must be run from the VNTR_P3D folder!". A text with fewer
// placeholders leaves the extra argument unused.
std::string lf_formatWithProgramName(std::string_view format) {
  return hvl::vformat(hvl::runtime(format).str, hvl::make_format_args("VNTR_P3D", "VNTR_P3D"));
}

// Seconds still to wait until two have passed since the last visit. A visit 1 s ago gives 2 - 1 =
// 1, one in the same second gives 2, and one 5 s ago gives 0.
int lf_holdSeconds(std::int64_t now, std::int64_t lastVisit) {
  const std::int64_t since = now - lastVisit;
  if (since >= 2) return 0;
  // A last visit in the future (a clock set back, a hand-edited file) holds 2 s at most.
  return static_cast<int>(std::min<std::int64_t>(2, 2 - std::max<std::int64_t>(since, 0)));
}

void lf_createDataFolders() {
  // create_directory makes a single level only, so a folder in this list has to come after its
  // parent.
  for (const auto* folder :
       {&outputFolder, &outputInfoFolder, &outputErrorsFolder, &airportsFolder, &learnedFolder, &learnedStockFolder,
        &learnedSimaddonFolder, &learnedThirdpartyFolder, &myOrbxFolder, &myThirdpartyFolder}) {
    // create_directory throws the file-system error of the failing operation itself.
    if (!std::filesystem::is_directory(*folder)) std::filesystem::create_directory(*folder);
  }
}

std::vector<std::filesystem::path> lf_removeStaleTemporaryFiles() {
  std::vector<std::filesystem::path> removed;
  // The working folder takes the downloads and the unpacked installer.
  for (const std::filesystem::path& folder : {std::filesystem::path("."), inputFolder, outputFolder, airportsFolder,
                                              gf_dataFolder(), gf_flightPlanFolderPath()}) {
    // The loop variable is a non-const reference so that the path can be moved into the result
    // after it has been logged.
    for (std::filesystem::path& file : os::removeStaleTemporaries(folder)) {
      gf_writeLog(hvl::format("removed {}, left by an earlier run", file.lexically_normal().string()));
      removed.push_back(std::move(file));
    }
  }
  return removed;
}

// Switches between the simulator's clock and the manual time shift. With SIM_TIME on, lastSimClock
// starts again from 0. With it off, the shift goes back to zero and lastSimClock takes the present
// simulator time. The three shift fields can be edited only while SIM_TIME is off.
void lf_applySimTimeSetting() {
  if (SIM_TIME.value()) {
    lastSimClock = 0;
  } else {
    lf_setTimeShiftParameters(0);
    lf_applyTimeShift(0, false);
    lastSimClock = simTimeEpoch.load();
  }
  const bool editable = !SIM_TIME.value();
  for (IntEditParameter* field : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
    ui::enableWindow(gf_controlWindow(*field), editable);
}

void lf_enableRunControls() {
  RT_PARKTRAFFIC_ONLY.enable();
  gf_updateParkingControls();
  CUSTOM_MAX_PARK.enable();
  parking_percentage.liveValue = 30;
  parking_percentage.showValue();
  AUTO_RANGE.enable();
  // The range field is open to the user only while the automatic range is off. The height field
  // below is the reverse, since its value matters only to the automatic range.
  ui::enableWindow(gf_controlWindow(LATERAL_RANGE), !AUTO_RANGE.value());
  COLLISION_USER_AIR.enable();
  COLLISION_LIVE_PARKED_GND.enable();
  GUID_CHANGES.enable();
  ui::enableWindow(gf_controlWindow(LEARN_SOFT), false);
  BLOCK_CALLSIGN.enable();
  ui::enableWindow(gf_controlWindow(AUTO_RANGE_ABOVE_HEIGHT), AUTO_RANGE.value());
  MAX_LIVE.enable();
  // There is something to unblock only when a callsign is stored.
  ui::enableWindow(gf_controlWindow(UNBLOCK_BUTTON), !BLOCK_CALLSIGN.value().empty());
  KEEP_SIM_TIME_PAR.enable();
  if (SIM_TIME.value()) {
    lf_applySimTimeSetting();
  } else if (TIME_SHIFT_DAYS.value() == TIME_SHIFT_DAYS.defaultValue &&
             TIME_SHIFT_HOURS.value() == TIME_SHIFT_HOURS.defaultValue &&
             TIME_SHIFT_MINS.value() == TIME_SHIFT_MINS.defaultValue) {
    // A shift left at its defaults is shown as empty fields, and no shift is applied.
    for (IntEditParameter* field : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
      gf_clearControlText(field->controlId);
  } else {
    // The shift is counted in minutes: 1 day, 2 hours and 30 minutes give 1440 + 120 + 30 = 1590.
    lf_applyTimeShift(TIME_SHIFT_DAYS.value() * 1440 + TIME_SHIFT_HOURS.value() * 60 + TIME_SHIFT_MINS.value(), true);
  }
  for (IntEditParameter* field : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS}) field->enable();
  SIM_TIME.enable();
  KEEP_SIM_TIME_PAR.enable();
}

// Finds the install path when none is stored. Exactly one detected version supplies it. Two
// versions, or one without a path, end the start-up with a message asking the user to type it.
// With no version detected, the start-up goes on only if a livery or airport folder is set.
void lf_detectSimInstall() {
  static const std::string noPath = "No P3D install path detected, type full Install Path above, and press Enter";
  const auto clearInstallPath = [] {
    ALL_INSTALL_PATH.setLive({});
    ALL_INSTALL_PATH.showValue();
  };
  if (p3dV5Installed && p3dV6Installed)
    throw UserErrorException(
        153, "More than one P3D version detected, type full Install Path to wanted version above and press Enter");
  if (p3dV5Installed || p3dV6Installed) {
    const int major = p3dV5Installed ? 5 : 6;
    gf_writeLog(hvl::format("P3Dv{}detected", major));
    const std::filesystem::path path = gf_p3dSetupPath(major);
    if (path.empty()) {
      clearInstallPath();
      throw UserErrorException(151, noPath);
    }
    ALL_INSTALL_PATH.setLive(path.string());
    ALL_INSTALL_PATH.showValue();
    // Saved as well as shown, so the next start finds a stored path and skips the detection.
    SIM_INSTALL_PATH.setAndSave(path.string());
    return;
  }
  gf_showNotice("P3D not detected?", true);
  bool anyFolder = false;
  // One filled folder among either group is enough, since the scans then have something to work
  // on.
  for (const StringParameter* folder : liveryFolderParameters) anyFolder = anyFolder || !folder->value().empty();
  for (const StringParameter* folder : airportFolderParameters) anyFolder = anyFolder || !folder->value().empty();
  if (!anyFolder) {
    clearInstallPath();
    throw UserErrorException(151, noPath);
  }
}

void lf_checkStockSceneryPath() {
  const std::filesystem::path path = std::filesystem::path(SIM_INSTALL_PATH.value()) / "Scenery";
  gf_setStockSceneryPath(path);
  // The error_code form keeps exists from throwing. A missing folder brings only a notice, and the
  // path stays set.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    gf_showNotice(hvl::format("Stock airports path does not exist: {}", path.string()), true);
}

// Does everything that must be ready before the scans and the session. An early return means that
// an exit was requested, so the caller has to test for that before it goes on.
void lf_initialise() {
  // The hooks through which the lower layers reach the higher ones.
  gf_setEngineHooks();
  gf_setStaticParkingHooks();
  keepReservedStand = gf_keepReservedStand;
  // Once per process: a restart finds only files of this process.
  if (!restarting) lf_removeStaleTemporaryFiles();
  // The order matters: the migration compares the version stored in the file, so the settings must
  // be loaded first.
  lf_loadAllParameters();
  lf_migrateParameters();
  lf_repaint(statusPanelBand);
  lf_createDataFolders();
  // Taken after the migration, which may have changed MAX_LIVE from 300 to -1.
  maxLiveSaved = MAX_LIVE.value();
  if (!restarting) gf_checkForUpdate();
  // An exit request ends the downloads; what follows would only fail on them.
  if (gf_exitPending()) return;
  lf_enableRunControls();
  PROGRAM_INSTALL_PATH.setAndSave(std::filesystem::current_path().string());
  hh_now = gf_currentDaySlot();
  // The flag is set only after a complete read, so a failed or interrupted one is tried again at
  // the next start.
  if (!dbaseLoaded) {
    try {
      gf_readDbase();
    } catch (...) {
      // A download ended by an exit request is no fault of the reference data.
      if (gf_exitPending()) return;
      throw;
    }
    dbaseLoaded = true;
  }
  ALL_INSTALL_PATH.setLive(SIM_INSTALL_PATH.value());
  ALL_INSTALL_PATH.enable();
  ALL_INSTALL_PATH.showValue();
  // Detection runs only without a stored path, so a path typed by the user takes precedence over
  // it.
  if (ALL_INSTALL_PATH.value().empty()) lf_detectSimInstall();
  lf_repaint(controlsBand);

  LIG_PRIORITIZE.enable();
  ui::enableWindow(gf_controlWindow(parking_percentage), false);
  gf_clearControlText(parking_percentage.controlId);
  // Half of MAX_FIT plus a half, then clamped to the limits of the setting: a MAX_FIT of 3 gives
  // 2.0.
  MAX_FIT_FL.liveValue = MAX_FIT_FL.clamped(static_cast<float>(MAX_FIT.value()) * 0.5f + 0.5f);
  ui::enableWindow(gf_controlWindow(MAX_FIT_FL), false);
  gf_clearControlText(MAX_FIT_FL.controlId);
  for (CheckBoxParameter* box : {&SCAN_LIVERIES, &LIG_AUTOMATIC, &SCAN_AIRPORTS, &AFG_AUTOMATIC, &LIGHT_AIRCRAFT,
                                 &HELICOPTERS, &HIGH_PERF_AIRCRAFT})
    box->enable();
  ui::enableWindow(gf_controlWindow(DESTINATION), false);
  AIRPORT_RANGE.enable();
  AIRPORT_HEIGHT.enable();
  // Remembered now, before the session's automatic range can replace the value in LATERAL_RANGE.
  manualLateralRange = LATERAL_RANGE.value();
  for (CheckBoxParameter* box : {&INITIAL_LOAD_ONLY, &PARK_SOFT, &STRAIGHT_PBS_ONLY, &PARK_FAKE, &WEEK}) box->enable();
  ui::enableWindow(gf_controlWindow(FLUSH_STATIC_BUTTON), false);
  NAV_LIGHTS_WHILE_PARKED.enable();
  MATCHING_DEPTH.enable();
  COLLISION_USER_GND.enable();
  gf_readAirports();
}

// Body of the start-up thread, which lasts as long as the session it starts. The stop token is not
// used: the thread ends through the program's own exit request.
void lf_startUpVNTR(std::stop_token) {
  // Stands outside the try block, so the thread is still counted while the handler below reports
  // an exception.
  const ActiveThread counted;
  try {
    // The documents folder is looked up first: without it the program was started from the wrong
    // folder, and nothing should be created there.
    if (!std::filesystem::is_directory(docsFolder))
      throw UserErrorException(41, lf_formatWithProgramName("{} must be run from the {} folder!"));
    lf_initialise();
    if (gf_exitPending()) return;
    const std::int64_t now = os::systemSeconds();
    const int hold = lf_holdSeconds(now, LAST_EPOCH_TIME.value());
    if (!std::filesystem::is_directory(myRegcodesFolder)) std::filesystem::create_directory(myRegcodesFolder);
    lf_checkStockSceneryPath();
    workerLimit = os::hardwareThreads();
    workerCount = 0;
    // Without the list of scanned liveries there is nothing to load, so the scan is switched on
    // and saved as if the user had ticked the box.
    if (!std::filesystem::exists(liveriesScannedFile) && !SCAN_LIVERIES.value()) {
      gf_showNotice(hvl::format("File {} is gone, rescan liveries", liveriesScannedFile.string()), true);
      SCAN_LIVERIES.liveValue = true;
      gf_saveBoolParameter(SCAN_LIVERIES);
      SCAN_LIVERIES.showCheck();
      lf_repaint(controlsBand);
    }
    lf_prepareLiveries(SCAN_LIVERIES.value());
    if (gf_exitPending()) return;
    if (SCAN_AIRPORTS.value()) {
      // The counts go to zero for the duration of the scan and are taken afresh from the folders
      // afterwards.
      mainWindowState.simaddonAirportCount = 0;
      mainWindowState.thirdpartyAirportCount = 0;
      lf_repaint(statusPanelBand);
      lf_runAirportsScan();
    }
    if (hold > 0) {
      gf_showNotice(hvl::format("Holding for {} seconds... (RT API cannnot be revisited within 2 seconds)", hold),
                    true);
      // The pause comes right before the session, because only its login contacts the service
      // again.
      os::clock().sleepFor(std::chrono::seconds(hold));
    }
    mainWindowState.simaddonAirportCount = gf_countFiles(myOrbxFolder);
    mainWindowState.thirdpartyAirportCount = gf_countFiles(myThirdpartyFolder);
    lf_repaint(statusPanelBand);
    if (gf_exitPending()) {
      gf_requestExit(ExitReason::USER_CLOSED_SIM, 1);
    } else {
      lf_runSession();
    }
  } catch (...) {
    // An exception that left the thread's body would end the whole process, so whatever is thrown
    // is reported here.
    lf_reportCurrentException("lf_startUpVNTR");
  }
}

void gf_onStartUpMessage() {
  // The previous start-up thread has ended with its session; the assignment joins it.
  startUpThread = StoppableThread(lf_startUpVNTR);
}

// Gives the lower layers their way up into the application. It runs before the window is created,
// so the hooks are in place for the first messages.
void gf_installApplicationHooks() {
  finalExitHook = &FinalExit;
  windowRepaintHook = &lf_repaintBand;
  updateParkingControlsHook = &gf_updateParkingControls;
  learnedRangeHooks.keepManualRange = [](std::int32_t nm) { manualLateralRange = nm; };
  learnedRangeHooks.manualRange = []() -> std::int32_t { return manualLateralRange.load(); };
  learnedRangeHooks.computeAutoRange = &gf_computeAutoRange;
  gf_installAirportFileReaders();
  gf_setParameterControlHooks();
}

int gf_guiMain(void* instance) {
  gf_installApplicationHooks();
  ui::WndClass windowClass;
  windowClass.style = ui::CS_HREDRAW | ui::CS_VREDRAW;
  windowClass.proc = &lf_mainWindowProc;
  windowClass.instance = instance;
  windowClass.className = windowClassName;
  windowClass.background = mainWindowPaint.blackBrush;
  ui::registerClass(windowClass);
  if (!initInstance(instance, windowClassName)) {
    gf_writeLog("initInstance failed");
    return 0;
  }
  const std::filesystem::path folder = gf_dataFolder();
  if (!std::filesystem::is_directory(folder)) std::filesystem::create_directories(folder);
  // The message is posted and not sent, so it waits until the loop below runs, and the data folder
  // exists by then.
  if (ui::HWND window = mainWindow.load()) ui::postMessage(window, ui::WM_APP + 1, 0, 0);
  ui::Msg msg;
  while (ui::getMessage(msg)) {
    ui::translateMessage(msg);
    ui::dispatchMessage(msg);
  }
  // The loop ends at the quit message, whose wParam carries the exit code.
  return static_cast<int>(msg.wParam);
}

// Empties the reader slots. A reader that has ended is joined in either case. One still running is
// detached if wait is set, after the bound given to gf_stopReaders, and is otherwise left in its
// slot for a later call.
void gf_joinReaderThreads(bool wait, std::chrono::milliseconds bound) {
  if (wait) gf_stopReaders(bound);
  std::lock_guard lock(readerThreadsMutex);
  const std::pair<StoppableThread*, const RtClient*> readers[] = {{&weatherReaderThread, &weatherClient},
                                                                  {&trafficReaderThread, &trafficClient}};
  for (const auto& [thread, client] : readers) {
    if (!thread->joinable()) continue;
    // The flag is tested first because joining a running reader could block the caller without
    // limit.
    if (!client->readerRunning.load()) thread->join();
    else if (wait) thread->detach();
  }
}

// Ends the program's threads in order: exit threads, readers, simulator client, start-up thread.
// userClosed has to be set before the first join, or the loops being waited for would keep
// running.
void gf_stopLifecycleThreads() {
  // Every loop of the program ends when it sees userClosed.
  userClosed = true;
  gf_joinExitThreads();
  // The final exit has waited for the readers already: a short wait more.
  gf_joinReaderThreads(true, std::chrono::seconds(1));
  {
    std::lock_guard lock(simClientThreadMutex);
    // Assigning an empty thread stops the old one and waits for its end, here under the same lock
    // that lf_startSimClient takes.
    simClientThread = StoppableThread();
  }
  startUpThread = StoppableThread();
  // The start-up thread may have asked for an exit on its way out.
  gf_joinExitThreads();
}

}  // namespace hvl
