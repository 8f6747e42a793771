/*
 * Opens the real main window headless and checks what it shows against tables of fixed numbers:
 * the place, kind, state and binding of each control, and the place and colour of each label. The
 * fixture resets the settings, lets a derived fixture change them, and only then creates the
 * window, since the controls take their first state from the values. Labels are checked by pixels:
 * the expected text is drawn over the same background into a separate buffer and compared with the
 * window. Tests that write a setting directly must repaint before they look, while the functions
 * that switch groups of controls are expected to redraw by themselves. Clicks are checked by
 * putting a recording procedure in front of the window's own, which has to be taken out again
 * before the window closes.
 */
#include "app/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "airports/addon_scan.h"
#include "airports/parking_file.h"
#include "app/app_test_support.h"
#include "app/main_window.h"
#include "app/parameter_controls.h"
#include "engine/parking_lock.h"
#include "platform/os/text_convert.h"
#include "platform/ui/driver.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"

namespace os = hvl::os;
namespace ui = hvl::ui;

using namespace hvl;

namespace {

// The background behind the labels. The reference drawings are filled with it, the ink is measured
// from it, and an empty place must show nothing else.
constexpr ui::COLORREF bandColour = 0x00FFCC99;

// The kind decides the size of the control, whether it can carry a check mark, whether it has a
// caption and whether its procedure is replaced.
enum class Kind { edit, checkBox, button };

// What the window must hold for one control, in client coordinates. The ids are written out and
// not taken from the settings, so a changed id is noticed. For a button the first member is also
// the caption it must show; for the other kinds it only names the control in a failure.
struct ExpectedControl {
  const char* what;
  Kind kind;
  int id;
  int y;  // the row; a check box stands 2 lower
  int x;
  int width;  // 0 for a check box
};

// The 44 controls in their order of creation.
const std::vector<ExpectedControl> expectedControls = {
    {"ALL_INSTALL_PATH", Kind::edit, 32788, 119, 111, 1200},
    {"SCAN_LIVERIES", Kind::checkBox, 32797, 147, 5, 0},
    {"LIG_AUTOMATIC", Kind::checkBox, 32798, 147, 217, 0},
    {"LIG_PRIORITIZE", Kind::checkBox, 32799, 147, 323, 0},
    {"SUPPRESS_STUB", Kind::checkBox, 32800, 147, 430, 0},
    {"LOG", Kind::checkBox, 32779, 147, 652, 0},
    {"ALWAYS_ON_TOP", Kind::checkBox, 32771, 147, 748, 0},
    {"SCAN_AIRPORTS", Kind::checkBox, 32802, 175, 5, 0},
    {"AFG_AUTOMATIC", Kind::checkBox, 32803, 175, 217, 0},
    {"NAV_LIGHTS_WHILE_PARKED", Kind::checkBox, 32778, 175, 652, 0},
    {"LEARN_SOFT", Kind::checkBox, 32777, 175, 748, 0},
    {"MATCHING_DEPTH", Kind::edit, 32808, 203, 217, 24},
    {"LIGHT_AIRCRAFT", Kind::checkBox, 32809, 203, 323, 0},
    {"HELICOPTERS", Kind::checkBox, 32810, 203, 430, 0},
    {"HIGH_PERF_AIRCRAFT", Kind::checkBox, 32811, 203, 536, 0},
    {"GUID_CHANGES", Kind::checkBox, 32773, 203, 748, 0},
    {"LATERAL_RANGE", Kind::edit, 32818, 231, 217, 34},
    {"AUTO_RANGE", Kind::checkBox, 32819, 231, 323, 0},
    {"AUTO_RANGE_ABOVE_HEIGHT", Kind::edit, 32820, 231, 455, 50},
    {"TIME_SHIFT_DAYS", Kind::edit, 32859, 259, 748, 30},
    {"COLLISION_USER_GND", Kind::checkBox, 32834, 287, 217, 0},
    {"COLLISION_USER_AIR", Kind::checkBox, 32833, 287, 323, 0},
    {"COLLISION_LIVE_PARKED_GND", Kind::checkBox, 32835, 287, 430, 0},
    {"SIM_TIME", Kind::checkBox, 32862, 231, 652, 0},
    {"TIME_SHIFT_HOURS", Kind::edit, 32860, 231, 748, 30},
    {"BLOCK_CALLSIGN", Kind::edit, 32828, 259, 217, 100},
    {"Unblock", Kind::button, 32829, 257, 323, 70},
    {"KEEP_SIM_TIME_PAR", Kind::checkBox, 32863, 287, 652, 0},
    {"TIME_SHIFT_MINS", Kind::edit, 32861, 287, 748, 30},
    {"CUSTOM_MAX_PARK", Kind::edit, 32865, 315, 353, 34},
    {"MAX_LIVE", Kind::edit, 32821, 315, 601, 34},
    {"DESTINATION", Kind::edit, 32840, 343, 217, 50},
    {"AIRPORT_RANGE", Kind::edit, 32841, 343, 353, 34},
    {"AIRPORT_HEIGHT", Kind::edit, 32842, 343, 566, 50},
    {"STRAIGHT_PBS_ONLY", Kind::checkBox, 32856, 315, 652, 0},
    {"PARK_FAKE", Kind::checkBox, 32852, 371, 5, 0},
    {"WEEK", Kind::checkBox, 32854, 371, 71, 0},
    {"PARK_SOFT", Kind::checkBox, 32851, 371, 151, 0},
    {"parking_percentage", Kind::edit, 32848, 371, 323, 34},
    {"INITIAL_LOAD_ONLY", Kind::checkBox, 32850, 371, 430, 0},
    {"MAX_FIT_FL", Kind::edit, 32855, 371, 566, 24},
    {"RT_PARKTRAFFIC_ONLY", Kind::checkBox, 32857, 371, 642, 0},
    {"Re-read", Kind::button, 32838, 341, 758, 90},
    {"Flush static", Kind::button, 32858, 369, 758, 90},
};

// Turns a row of the table into the rectangle of the control, with right and bottom just outside
// it. The check box at x 5 in row 147 gives 5, 149, 17, 161. The button at x 323 in row 257 with
// width 70 gives 323, 257, 393, 277.
ui::Rect expectedRect(const ExpectedControl& c) {
  switch (c.kind) {
    case Kind::checkBox:
      return {c.x, c.y + 2, c.x + 12, c.y + 14};
    case Kind::edit:
      return {c.x, c.y, c.x + c.width, c.y + 16};
    case Kind::button:
      return {c.x, c.y, c.x + c.width, c.y + 20};
  }
  return {};
}

// A text with the top left corner of its cell in client coordinates. Its width is not stored but
// measured from the font when needed.
struct Label {
  std::string text;
  int x, y;
  ui::COLORREF colour;
};

// Every label at its place in the colour it has with the settings at their defaults and the
// controls as they are created.
const std::vector<Label> defaultLabels = {
    {"Time shift:", 652, 259, blackColour},
    {"Save", 672, 287, blackColour},
    {"Sim Time", 672, 231, blackColour},
    {"Log", 672, 147, blackColour},
    {"Stay on top", 768, 147, blackColour},
    {"Learn Soft", 768, 175, blackColour},
    {"Nav lights", 672, 175, blackColour},
    {"GUID changes", 768, 203, blackColour},
    {"days", 788, 259, blackColour},
    {"hours", 788, 231, blackColour},
    {"minutes", 788, 287, blackColour},
    {"Install path:", 5, 119, blackColour},
    {"Scan for liveries", 25, 147, yellowColour},
    {"Automatic", 237, 147, blackColour},
    {"Prioritize", 343, 147, blackColour},
    {"STUB", 450, 147, blackColour},
    {"Scan for addon airports", 25, 175, yellowColour},
    {"Automatic", 237, 175, blackColour},
    {"Max aircraft matching depth", 5, 203, blackColour},
    {"Optional:", 253, 203, blackColour},
    {"Light aircraft", 343, 203, blackColour},
    {"Helicopters", 450, 203, blackColour},
    {"FighterJets", 556, 203, blackColour},
    {"Traffic injection", 5, 231, blackColour},
    {"radius:", 167, 231, blackColour},
    {"nm,  or", 260, 231, blackColour},
    {"auto range", 343, 231, blackColour},
    {"ah:", 430, 231, blackColour},
    {"ft", 510, 231, blackColour},
    {"Callsigns", 5, 259, blackColour},
    {"block:", 172, 259, blackColour},
    {"Collision avoidance", 5, 287, blackColour},
    {"User ground", 237, 287, blackColour},
    {"User air", 343, 287, blackColour},
    {"Live X parked", 450, 287, blackColour},
    {"Airport parking", 5, 315, blackColour},
    {"generic max park:", 217, 315, greyColour},
    {"max live:", 536, 315, greyColour},
    {"Straight push backs only", 672, 315, greyColour},
    {"destination:", 139, 343, blackColour},
    {"range:", 303, 343, blackColour},
    {"nm", 393, 343, blackColour},
    {"height above gnd:", 440, 343, blackColour},
    {"ft", 621, 343, blackColour},
    {"Fake", 25, 371, blackColour},
    {"Week", 91, 371, blackColour},
    {"Soft", 171, 371, blackColour},
    {"wanted: ", 264, 371, blackColour},
    {"%", 363, 371, blackColour},
    {"ILO", 450, 371, blackColour},
    {"Max fit:", 506, 371, blackColour},
    {"PT only", 662, 371, blackColour},
};

// Width in pixels as the window layer measures it, so the expected cells follow the font and hold
// no fixed widths.
int widthOf(const std::string& text) { return ui::textWidth(os::utf8ToUtf16(text)); }

using testing_support::allCheckBoxes;
using testing_support::allControls;
using testing_support::allIntFields;

// Every setting, flag and figure the labels read, back at its first value.
void resetShownState() {
  // Only values are written: nothing is saved, and the windows keep their marks, texts and enabled
  // state. A test that loops over cases in one window must therefore put the controls right and
  // repaint by itself.
  for (auto* box : allCheckBoxes()) box->liveValue = box->defaultValue;
  for (auto* field : allIntFields()) field->liveValue = field->defaultValue;
  MAX_FIT_FL.liveValue = MAX_FIT_FL.defaultValue;
  for (StringEditParameter* text : {&DESTINATION, &BLOCK_CALLSIGN, &ALL_INSTALL_PATH}) text->setLive("");
  mainWindowState.reset();
  parkingBusy = false;
  parkingActive = false;
  // Part of the reset because one of the labels shows this count.
  tbloAirportCount = 0;
}

// Messages that reach the main window, recorded by a procedure put in front of its own.
std::vector<ui::Msg> recorded;
// A window procedure is a plain function and can't carry state of its own, so the procedure to
// pass messages on to and the record are kept at namespace level. A test fills this when it
// installs the recorder, and clears the record before each click.
ui::WNDPROC mainProc = nullptr;
// Passes everything but commands to the window's own procedure, so that the window goes on
// working. The swallowed commands change no setting, so what a control does by itself can be told
// from what the program does with it.
ui::LRESULT recordingProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  recorded.push_back({hwnd, message, wParam, lParam});
  // The command is the program's business: here only that it arrives counts.
  if (message == ui::WM_COMMAND) return 0;
  return ui::callWindowProc(mainProc, hwnd, message, wParam, lParam);
}

// The real main window, headless, with the settings in a private data folder.
class ControlsWindow : public ::testing::Test {
 protected:
  // The order of the members matters: the temporary folder is declared before the environment
  // entry that takes its path. Both entries are in place before SetUp opens the window.
  ControlsWindow() : appDataEnv_("APPDATA", appData_.path().string()), uiEnv_("VNTR_UI", "headless") {}

  // The changes of a derived fixture go between reset and creation. Earlier they would be
  // overwritten, and later the controls would already have been made from the defaults.
  void SetUp() override {
    resetShownState();
    prepare();
    window_ = testing_support::openMainWindow();
    ASSERT_NE(window_, nullptr);
  }

  void TearDown() override {
    // The window goes first, while the settings it shows are still those of the test. The reset
    // then leaves the defaults for the next test in the process.
    testing_support::closeMainWindow(window_);
    resetShownState();
  }

  // Settings to change before the window is made.
  virtual void prepare() {}

  // Writing a value directly draws nothing, so the whole window is marked for painting with its
  // background, and the messages are run until the painting is done. Without the background the
  // remains of a longer text could stay.
  void repaint() {
    ui::invalidateRect(window_, nullptr, true);
    ui::driver::pumpUntilIdle();
  }

  // Takes the same client coordinates as the tables of controls and labels.
  ui::COLORREF pixel(int x, int y) const { return ui::driver::pixel(window_, x, y); }

  // Both rectangles come in screen coordinates. Taking off the left edge of the main window, and
  // its top plus the caption, gives client coordinates: with the window at left 100, a control at
  // screen x 317 stands at 217.
  ui::Rect clientRect(ui::HWND control) const {
    ui::Rect r, top;
    EXPECT_TRUE(ui::getWindowRect(control, r));
    EXPECT_TRUE(ui::getWindowRect(window_, top));
    const int dx = top.left, dy = top.top + ui::captionHeight;
    return {r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
  }

  // The label is drawn at its place in its colour: its cell holds exactly what drawing the text
  // there over the band gives, and ink of that colour (the colour blended over the band, half
  // covered at least) among it; from the cell's end to clearTo nothing but the band is drawn.
  void expectLabel(const Label& label, int clearTo = 0) const {
    SCOPED_TRACE(label.text);
    const int width = widthOf(label.text);
    const int height = ui::fontLineHeight();
    // The end to clear to is an x position in the window and not a width. By default it is 0, so
    // the text's own end wins and only its cell is compared.
    const int right = std::max(label.x + width, clearTo);
    // The buffer starts out in the background colour and the text is drawn at its origin, so pixel
    // 0, 0 of the buffer answers to the label's corner in the window. The transparent mode keeps
    // the background between the strokes.
    ui::Framebuffer reference(right - label.x, height, bandColour);
    ui::DeviceContext dc(reference, 0, 0, reference.width(), height);
    dc.setBkMode(ui::BkMode::transparent);
    dc.setTextColor(label.colour);
    dc.textOut(0, 0, os::utf8ToUtf16(label.text));
    int ink = 0, wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < reference.width(); ++x) {
        const ui::COLORREF shown = pixel(label.x + x, label.y + y);
        if (shown != reference.pixel(x, y)) ++wrong;
        // Ink counts only within the text's own width, while wrong pixels count over the whole
        // compared area. The ink is needed as well, because an exact match alone would also pass
        // for a text that leaves no mark.
        if (x < width && inkOf(shown, label.colour) >= 0.5) ++ink;
      }
    }
    EXPECT_GT(ink, 0) << "no ink of colour " << std::hex << label.colour;
    EXPECT_EQ(wrong, 0);
  }

  // How far the pixel lies from the band towards the colour (0 band, 1 the colour itself), or
  // -1 when it is no mix of the two.
  static double inkOf(ui::COLORREF shown, ui::COLORREF colour) {
    // Measures along the channel in which colour and background differ most, as rounding weighs
    // least there. With a background of 255, a colour of 0 and 102 shown, the share is (102 - 255)
    // / (0 - 255) = 0.6. The colour must differ from the background in at least one channel, since
    // that difference is the divisor.
    const int s[3] = {ui::redOf(shown), ui::greenOf(shown), ui::blueOf(shown)};
    const int c[3] = {ui::redOf(colour), ui::greenOf(colour), ui::blueOf(colour)};
    const int b[3] = {ui::redOf(bandColour), ui::greenOf(bandColour), ui::blueOf(bandColour)};
    int widest = 0;
    for (int i = 1; i < 3; ++i)
      if (std::abs(c[i] - b[i]) > std::abs(c[widest] - b[widest])) widest = i;
    const double a = static_cast<double>(s[widest] - b[widest]) / (c[widest] - b[widest]);
    // Outside 0 to 1 the pixel lies beyond either end and can't be a blend of the two.
    if (a < 0.0 || a > 1.0) return -1.0;
    // The other channels must agree with the same share. A difference of up to 1.5 is allowed for
    // the rounding to whole channel values.
    for (int i = 0; i < 3; ++i)
      if (std::abs(b[i] + (c[i] - b[i]) * a - s[i]) > 1.5) return -1.0;
    return a;
  }

  // Nothing is drawn where the text would stand.
  void expectNoLabel(const std::string& text, int x, int y) const {
    // The text only gives the width of the area, and anything drawn in it counts, whatever it
    // says. Callers should therefore pass a text as wide as the one that must be missing.
    SCOPED_TRACE(text);
    int drawn = 0;
    for (int dy = 0; dy < ui::fontLineHeight(); ++dy)
      for (int dx = 0; dx < widthOf(text); ++dx)
        if (pixel(x + dx, y + dy) != bandColour) ++drawn;
    EXPECT_EQ(drawn, 0);
  }

  testing_support::LogFixture log_;
  testing_support::TempDir appData_;
  testing_support::ScopedEnv appDataEnv_;
  testing_support::ScopedEnv uiEnv_;
  ui::HWND window_ = nullptr;
};

using ControlsCreation = ControlsWindow;

TEST_F(ControlsCreation, EveryControlHasItsIdPlaceSizeAndKind) {
  // Guards the table itself: a row lost from it would otherwise leave a control unchecked without
  // any failure.
  ASSERT_EQ(expectedControls.size(), 44u);
  for (const auto& c : expectedControls) {
    SCOPED_TRACE(c.what);
    const ui::HWND control = ui::getDlgItem(window_, c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ui::getParent(control), window_);
    EXPECT_TRUE(ui::isWindowVisible(control));
    const ui::Rect r = clientRect(control);
    const ui::Rect want = expectedRect(c);
    EXPECT_EQ(r.left, want.left);
    EXPECT_EQ(r.top, want.top);
    EXPECT_EQ(r.right, want.right);
    EXPECT_EQ(r.bottom, want.bottom);
    // A "button" answers for its check mark, an edit field does not.
    const bool marked = ui::isChecked(control);
    ui::setCheck(control, true);
    // The mark is set on every control and asked back through a message, which tells an edit field
    // from the two button kinds. The former state is put back right after, so the later checks see
    // the window as it was created.
    EXPECT_EQ(ui::sendMessage(control, ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED, c.kind != Kind::edit);
    ui::setCheck(control, marked);
    // Only push buttons have a text of their own. Check boxes get their words from the painted
    // labels, and the fields are still empty after creation.
    EXPECT_EQ(ui::windowText(control), c.kind == Kind::button ? os::utf8ToUtf16(c.what) : u"");
  }
  // Setting and restoring the marks may have left painting to do, so it is finished before pixels
  // are read.
  ui::driver::pumpUntilIdle();
  for (const auto& c : expectedControls) {
    if (c.kind != Kind::checkBox) continue;
    SCOPED_TRACE(c.what);
    // A check box paints its square white, a push button grey.
    EXPECT_EQ(pixel(c.x + 2, c.y + 4), 0x00FFFFFFu);
  }
}

TEST_F(ControlsCreation, MaxFitHasNoControl) {
  // This setting has an id but no window. Looking it up gives null, and showing its value must
  // cope with that and do nothing.
  EXPECT_EQ(ui::getDlgItem(window_, MAX_FIT.controlId), nullptr);
  EXPECT_EQ(gf_controlWindow(MAX_FIT), nullptr);
  MAX_FIT.showValue();  // nothing to show it in
  for (const auto& c : expectedControls) EXPECT_NE(c.id, MAX_FIT.controlId);
}

TEST_F(ControlsCreation, ControlsAreBoundToTheirSettings) {
  for (const auto& c : expectedControls) {
    SCOPED_TRACE(c.what);
    const ParameterControl* bound = nullptr;
    // Searches the settings by id and not by position, so the order in which they are listed
    // doesn't matter.
    for (const ParameterControl* control : allControls())
      if (control->controlId == c.id) bound = control;
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(gf_controlWindow(*bound), ui::getDlgItem(window_, c.id));
    // The row is the one of the table, so for a check box it is 2 less than the top of its window.
    EXPECT_EQ(bound->rowY, c.y);
    // Only an edit field has a procedure replaced.
    EXPECT_EQ(gf_previousWndProc(*bound) != nullptr, c.kind == Kind::edit);
  }
}

// Changes some values before creation and leaves the rest at their defaults, so the test sees
// marks of both sorts.
class ControlsCreationStates : public ControlsWindow {
 protected:
  void prepare() override {
    // Marks other than the defaults, to see that the marks come from the values.
    LIG_PRIORITIZE.liveValue = true;
    // A box that is on by default is switched off here, so the test fails if the marks are simply
    // set at creation.
    LOG.liveValue = false;
    RT_PARKTRAFFIC_ONLY.liveValue = true;
    GUID_CHANGES.liveValue = false;
  }
};

TEST_F(ControlsCreationStates, CheckBoxesEnabledWithTheirMarkFieldsAndButtonsDisabled) {
  for (const CheckBoxParameter* box : allCheckBoxes()) {
    SCOPED_TRACE(box->name);
    EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(*box)));
    EXPECT_EQ(ui::isChecked(gf_controlWindow(*box)), box->value());
  }
  // Fixed expectations next to the comparison above. That one alone would also pass if the values
  // had gone back to their defaults before the window was made.
  EXPECT_TRUE(ui::isChecked(gf_controlWindow(LIG_PRIORITIZE)));
  EXPECT_FALSE(ui::isChecked(gf_controlWindow(LOG)));
  for (const auto& c : expectedControls) {
    // The fields and push buttons start out disabled, 18 of the 44 controls. Tests that type or
    // press must enable them first.
    if (c.kind == Kind::checkBox) continue;
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ui::isWindowEnabled(ui::getDlgItem(window_, c.id)));
  }
}

using ControlsEditFields = ControlsWindow;

TEST_F(ControlsEditFields, AFieldBehavesAsAPlainEditThroughItsOwnProcedure) {
  std::vector<ui::WNDPROC> installed;
  for (const auto& c : expectedControls) {
    if (c.kind != Kind::edit) continue;
    const ui::HWND field = ui::getDlgItem(window_, c.id);
    // Swap to read the procedure in place, then put it back.
    const ui::WNDPROC proc = ui::setWindowProc(field, &ui::defWindowProc);
    ui::setWindowProc(field, proc);
    // Setting a procedure returns the one it replaces, which is how the installed one is read. All
    // 15 fields must share one procedure, and it must differ from the one remembered for passing
    // messages on.
    installed.push_back(proc);
  }
  ASSERT_EQ(installed.size(), 15u);
  for (const ui::WNDPROC proc : installed) {
    EXPECT_EQ(proc, installed.front());
    EXPECT_NE(proc, gf_previousWndProc(MATCHING_DEPTH));
  }
  // A disabled field takes no keys, so it is enabled before the typing. Typing also has to bring
  // the focus to it, and the removed last character shows that the keys reach the edit control
  // underneath.
  DESTINATION.enable();
  EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(DESTINATION)));
  ui::driver::type(gf_controlWindow(DESTINATION), u"EDDF");
  EXPECT_EQ(ui::getFocus(), gf_controlWindow(DESTINATION));
  ui::driver::pressBackspace(gf_controlWindow(DESTINATION));
  EXPECT_EQ(ui::windowText(gf_controlWindow(DESTINATION)), u"EDD");
}

TEST_F(ControlsEditFields, ClearTextEmptiesOnlyTheControlOfThatId) {
  // Two fields get a text so that the test can tell clearing by id from clearing all of them.
  BLOCK_CALLSIGN.setLive("KLM123");
  BLOCK_CALLSIGN.showValue();
  DESTINATION.setLive("EDDF");
  DESTINATION.showValue();
  gf_clearControlText(BLOCK_CALLSIGN.controlId);
  EXPECT_EQ(ui::windowText(gf_controlWindow(BLOCK_CALLSIGN)), u"");
  EXPECT_EQ(ui::windowText(gf_controlWindow(DESTINATION)), u"EDDF");
  EXPECT_EQ(BLOCK_CALLSIGN.value(), "KLM123");  // only the text goes
  gf_clearControlText(MAX_FIT.controlId);       // no such control: nothing happens
}

TEST_F(ControlsEditFields, MaxFitShowsADecimalOnlyWithAFraction) {
  // Both values are exact in a float, so the texts owe nothing to rounding: 24 has no fraction and
  // loses its decimal, 23.5 keeps it.
  for (const auto& [value, text] : std::vector<std::pair<float, std::u16string>>{{24.0F, u"24"}, {23.5F, u"23.5"}}) {
    MAX_FIT_FL.liveValue = value;
    MAX_FIT_FL.showValue();
    EXPECT_EQ(ui::windowText(gf_controlWindow(MAX_FIT_FL)), text);
  }
}

using ControlsClicks = ControlsWindow;

TEST_F(ControlsClicks, AnEnabledCheckBoxSendsOnlyItsCommandAndKeepsItsMark) {
  // With the command swallowed by the recorder nobody changes the setting. If the mark still
  // turned over, the box would be toggling by itself and would no longer follow the value.
  mainProc = ui::setWindowProc(window_, &recordingProc);
  for (CheckBoxParameter* box : {&LOG, &ALWAYS_ON_TOP, &RT_PARKTRAFFIC_ONLY}) {
    SCOPED_TRACE(box->name);
    const bool marked = ui::isChecked(gf_controlWindow(*box));
    recorded.clear();
    ui::driver::click(gf_controlWindow(*box));
    // Exactly one message is expected, and it is there when the click returns, so no messages are
    // pumped in between.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].message, ui::WM_COMMAND);
    // The id is packed together with the click code, and the other parameter names the control's
    // window, as a command from a control comes in the Windows API.
    EXPECT_EQ(recorded[0].wParam, ui::makeWParam(box->controlId, ui::BN_CLICKED));
    EXPECT_EQ(recorded[0].lParam, reinterpret_cast<ui::LPARAM>(gf_controlWindow(*box)));
    EXPECT_EQ(ui::isChecked(gf_controlWindow(*box)), marked);
  }
  // An enabled push button sends its command the same way.
  REREAD_BUTTON.enable();
  recorded.clear();
  ui::driver::click(gf_controlWindow(REREAD_BUTTON));
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].wParam, ui::makeWParam(REREAD_BUTTON.controlId, ui::BN_CLICKED));
  // The window's own procedure must be back before TearDown, so that closing goes through it
  // directly.
  ui::setWindowProc(window_, mainProc);
}

TEST_F(ControlsClicks, ADisabledControlTakesNoClick) {
  // A check box is enabled after creation, so this one is disabled by hand. The other controls in
  // the list are used as they were created.
  ui::enableWindow(gf_controlWindow(WEEK), false);
  mainProc = ui::setWindowProc(window_, &recordingProc);
  for (const ParameterControl* control :
       std::vector<const ParameterControl*>{&UNBLOCK_BUTTON, &REREAD_BUTTON, &FLUSH_STATIC_BUTTON, &MATCHING_DEPTH,
                                            &ALL_INSTALL_PATH, &MAX_FIT_FL, &WEEK}) {
    SCOPED_TRACE(control->controlId);
    recorded.clear();
    const bool marked = ui::isChecked(gf_controlWindow(*control));
    ui::driver::click(gf_controlWindow(*control));
    // Typing is tried as well as clicking. Neither may reach the main window, take the focus or
    // change the text, so the buttons keep their captions and the rest stay empty.
    ui::driver::type(gf_controlWindow(*control), u"7");
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(ui::getFocus(), nullptr);
    EXPECT_EQ(ui::windowText(gf_controlWindow(*control)), control == &UNBLOCK_BUTTON        ? u"Unblock"
                                                          : control == &REREAD_BUTTON       ? u"Re-read"
                                                          : control == &FLUSH_STATIC_BUTTON ? u"Flush static"
                                                                                            : u"");
    EXPECT_EQ(ui::isChecked(gf_controlWindow(*control)), marked);
  }
  ui::setWindowProc(window_, mainProc);
}

using ControlsLabels = ControlsWindow;

TEST_F(ControlsLabels, DefaultsDrawEveryLabelAtItsPlaceInItsColour) {
  // No repaint is needed here: opening the window has already run its first messages, and nothing
  // was changed since.
  for (const Label& label : defaultLabels) expectLabel(label);
  // Neither the TBLO count nor the renewal minutes are shown yet.
  expectNoLabel("0 airports in TBLO folder", 323, 175);
  expectNoLabel("(next in 00 min)", 5, 343);
  // Compared as far as the longer text would reach, so a leftover "active" behind the short one
  // would be found.
  expectLabel({"Airport parking", 5, 315, blackColour}, 5 + widthOf("Airport parking active"));
}

TEST_F(ControlsLabels, ConditionalLabelsFollowTheirState) {
  // A change to the state and only the labels it affects. The change runs against an open window,
  // so it may write settings or enable and disable controls.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<Label> labels;
  };
  const std::vector<Case> cases = {
      {"stay on top", [] { ALWAYS_ON_TOP.liveValue = true; }, {{"Stay on top", 768, 147, yellowColour}}},
      {"no GUID changes", [] { GUID_CHANGES.liveValue = false; }, {{"GUID changes", 768, 203, yellowColour}}},
      {"no scans",
       [] {
         SCAN_LIVERIES.liveValue = false;
         SCAN_AIRPORTS.liveValue = false;
       },
       {{"Scan for liveries", 25, 147, blackColour}, {"Scan for addon airports", 25, 175, blackColour}}},
      {"stub shown", [] { SUPPRESS_STUB.liveValue = false; }, {{"STUB", 450, 147, greyColour}}},
      {"manual range",
       [] { AUTO_RANGE.liveValue = false; },
       {{"ah:", 430, 231, greyColour}, {"ft", 510, 231, greyColour}, {"auto range", 343, 231, blackColour}}},
      {"straight push backs",
       [] { STRAIGHT_PBS_ONLY.liveValue = true; },
       {{"Straight push backs only", 672, 315, blackColour}}},
      {"limits set",
       [] {
         // Together with the next case each limit gets zero once and another number once, and its
         // label is yellow both times. Zero is thus a chosen limit and not the same as leaving the
         // setting alone.
         CUSTOM_MAX_PARK.liveValue = 0;
         MAX_LIVE.liveValue = 300;
       },
       {{"generic max park:", 217, 315, yellowColour}, {"max live:", 536, 315, yellowColour}}},
      {"other limits",
       [] {
         CUSTOM_MAX_PARK.liveValue = 500;
         MAX_LIVE.liveValue = 0;
       },
       {{"generic max park:", 217, 315, yellowColour}, {"max live:", 536, 315, yellowColour}}},
      {"parking busy", [] { parkingBusy = true; }, {{"Airport parking active", 5, 315, yellowColour}}},
      {"initial load only", [] { INITIAL_LOAD_ONLY.liveValue = true; }, {{"ILO", 450, 371, yellowColour}}},
      {"categories unavailable",
       [] {
         // These labels follow the enabled state of the control's window and not a setting, so the
         // case touches the windows and writes no value.
         ui::enableWindow(gf_controlWindow(LIGHT_AIRCRAFT), false);
         ui::enableWindow(gf_controlWindow(HELICOPTERS), false);
         ui::enableWindow(gf_controlWindow(HIGH_PERF_AIRCRAFT), false);
       },
       {{"Light aircraft", 343, 203, greyColour},
        {"Helicopters", 450, 203, greyColour},
        {"FighterJets", 556, 203, greyColour}}},
      {"one category unavailable",
       [] { ui::enableWindow(gf_controlWindow(HELICOPTERS), false); },
       {{"Light aircraft", 343, 203, blackColour},
        {"Helicopters", 450, 203, greyColour},
        {"FighterJets", 556, 203, blackColour}}},
      {"one TBLO airport", [] { tbloAirportCount = 1; }, {{"1 airport in TBLO folder", 323, 175, yellowColour}}},
      {"three TBLO airports", [] { tbloAirportCount = 3; }, {{"3 airports in TBLO folder", 323, 175, yellowColour}}},
      {"real-time parked traffic only",
       [] {
         // Only the values are set and the boxes stay enabled, so the grey must come from the
         // setting itself and not from disabled controls.
         RT_PARKTRAFFIC_ONLY.liveValue = true;
         INITIAL_LOAD_ONLY.liveValue = true;  // grey wins over its yellow
       },
       {{"Fake", 25, 371, greyColour},
        {"Week", 91, 371, greyColour},
        {"Soft", 171, 371, greyColour},
        {"wanted: ", 264, 371, greyColour},
        {"%", 363, 371, greyColour},
        {"ILO", 450, 371, greyColour},
        {"Max fit:", 506, 371, greyColour},
        {"PT only", 662, 371, blackColour}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetShownState();
    // An earlier case may have disabled some boxes, and the reset of the values doesn't touch
    // windows. Without this step their labels would stay grey in the cases that follow.
    for (CheckBoxParameter* box : allCheckBoxes()) ui::enableWindow(gf_controlWindow(*box), true);
    c.change();
    repaint();
    for (const Label& label : c.labels) expectLabel(label);
  }
}

TEST_F(ControlsLabels, TimeShiftUnitsTakeThePluralUnlessOne) {
  struct Case {
    std::int32_t value;
    const char* suffix;
  };
  for (const Case& c : {Case{0, "s"}, Case{1, ""}, Case{2, "s"}, Case{28, "s"}}) {
    SCOPED_TRACE(c.value);
    TIME_SHIFT_DAYS.liveValue = c.value;
    // The hours are held at 23, so the last case tests 28 days and 28 minutes with 23 hours. The
    // smaller values are the same in all three fields.
    TIME_SHIFT_HOURS.liveValue = std::min(c.value, 23);
    TIME_SHIFT_MINS.liveValue = c.value;
    repaint();
    // With the singular, nothing stands where the s would be.
    expectLabel({std::string("day") + c.suffix, 788, 259, blackColour}, 788 + widthOf("days"));
    // With one hour the compared area still ends where "hours" would, so an s left over from the
    // plural before it counts as wrong.
    expectLabel({std::string("hour") + c.suffix, 788, 231, blackColour}, 788 + widthOf("hours"));
    expectLabel({std::string("minute") + c.suffix, 788, 287, blackColour}, 788 + widthOf("minutes"));
  }
}

TEST_F(ControlsLabels, RenewalMinutesOnlyWhileParkingRunsBetweenZeroAndTwenty) {
  // The minutes are shown when parking is active and not busy, the figure is from 1 to 19, and
  // initial load only is off or overruled by real-time only. The cases that hide them each break
  // just one of these conditions.
  struct Case {
    const char* what;
    std::int32_t minutes;
    bool active, busy, initialLoadOnly, realTimeOnly;
    bool shown;
  };
  const Case cases[] = {
      {"running", 5, true, false, false, false, true},
      {"one minute", 1, true, false, false, false, true},
      {"nineteen", 19, true, false, false, false, true},
      {"zero", 0, true, false, false, false, false},
      {"twenty", 20, true, false, false, false, false},
      {"busy", 5, true, true, false, false, false},
      {"no parking file", 5, false, false, false, false, false},
      {"initial load only", 5, true, false, true, false, false},
      {"initial load only but real-time only", 5, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetShownState();
    // Written straight into the window's state, so the test needs neither a clock nor a parking
    // run to reach the limits 0 and 20.
    mainWindowState.minutesToRenewal = c.minutes;
    parkingActive = c.active;
    parkingBusy = c.busy;
    INITIAL_LOAD_ONLY.liveValue = c.initialLoadOnly;
    RT_PARKTRAFFIC_ONLY.liveValue = c.realTimeOnly;
    repaint();
    // The number has no leading zero, so 5 gives "(next in 5 min)". The check for an empty place
    // uses two digits and so covers the longer form as well.
    const std::string text = "(next in " + std::to_string(c.minutes) + " min)";
    if (c.shown) expectLabel({text, 5, 343, blackColour});
    else expectNoLabel("(next in 00 min)", 5, 343);
  }
}

TEST_F(ControlsLabels, EveryLabelFitsItsPlace) {
  // The widest text each label can take.
  std::vector<Label> labels = defaultLabels;
  // Added before the loops start, because the label being compared is recognised by its address
  // and a growing vector could move its elements.
  labels.push_back({"Airport parking active", 5, 315, yellowColour});
  labels.push_back({"(next in 19 min)", 5, 343, blackColour});
  labels.push_back({"999 airports in TBLO folder", 323, 175, yellowColour});
  // Right and bottom lie outside a rectangle, so two that only touch do not overlap: one ending at
  // x 17 and another starting at 17 are fine.
  auto intersects = [](const ui::Rect& a, const ui::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  const int height = ui::fontLineHeight();
  for (const Label& label : labels) {
    SCOPED_TRACE(label.text);
    const ui::Rect cell{label.x, label.y, label.x + widthOf(label.text), label.y + height};
    EXPECT_LE(cell.right, 880);
    EXPECT_LE(cell.bottom, controlsBand.bottom);
    for (const auto& c : expectedControls) {
      EXPECT_FALSE(intersects(cell, expectedRect(c))) << c.what;
    }
    for (const Label& other : labels) {
      // A label is not compared with itself, nor with others at the same corner. Those are
      // different texts of one label, such as the parking title with and without "active", and are
      // never drawn together.
      if (&other == &label || (other.x == label.x && other.y == label.y)) continue;
      const ui::Rect otherCell{other.x, other.y, other.x + widthOf(other.text), other.y + height};
      EXPECT_FALSE(intersects(cell, otherCell)) << other.text;
    }
  }
}

using ControlsParking = ControlsWindow;

TEST_F(ControlsParking, RealTimeOnlyDisablesAndEmptiesTheParkingFields) {
  // Values that differ from an empty field, so that it can be seen later whether they survived
  // while the fields were emptied.
  parking_percentage.liveValue = 45;
  MAX_FIT_FL.liveValue = 23.5F;
  const std::vector<const ParameterControl*> parkingControls = {&parking_percentage, &MAX_FIT_FL, &INITIAL_LOAD_ONLY,
                                                                &PARK_SOFT,          &PARK_FAKE,  &WEEK};
  parking_percentage.showValue();
  MAX_FIT_FL.showValue();
  // Makes sure that a text is there to lose. Otherwise the empty field further down would prove
  // nothing.
  ASSERT_EQ(ui::windowText(gf_controlWindow(MAX_FIT_FL)), u"23.5");
  RT_PARKTRAFFIC_ONLY.liveValue = true;
  // The setting alone changes no control; this call brings the whole group in line with it. The
  // grey label is then checked without a repaint by the test, so the call must cause one itself.
  gf_updateParkingControls();
  ui::driver::pumpUntilIdle();
  for (const ParameterControl* control : parkingControls) EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(*control)));
  EXPECT_EQ(ui::windowText(gf_controlWindow(parking_percentage)), u"");
  EXPECT_EQ(ui::windowText(gf_controlWindow(MAX_FIT_FL)), u"");
  // The switch itself must stay enabled, or the user could not leave this mode again.
  EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(RT_PARKTRAFFIC_ONLY)));
  expectLabel({"Max fit:", 506, 371, greyColour});

  RT_PARKTRAFFIC_ONLY.liveValue = false;
  gf_updateParkingControls();
  ui::driver::pumpUntilIdle();
  for (const ParameterControl* control : parkingControls) EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(*control)));
  // The fields were emptied only as texts. The settings kept 45 and 23.5, and these are shown
  // again when the group is enabled.
  EXPECT_EQ(ui::windowText(gf_controlWindow(parking_percentage)), u"45");
  EXPECT_EQ(ui::windowText(gf_controlWindow(MAX_FIT_FL)), u"23.5");
  for (const Label& label : std::vector<Label>{{"Fake", 25, 371, blackColour},
                                               {"Week", 91, 371, blackColour},
                                               {"Soft", 171, 371, blackColour},
                                               {"wanted: ", 264, 371, blackColour},
                                               {"%", 363, 371, blackColour},
                                               {"ILO", 450, 371, blackColour},
                                               {"Max fit:", 506, 371, blackColour}})
    expectLabel(label);
}

using ControlsTimeShift = ControlsWindow;

TEST_F(ControlsTimeShift, DisablingGreysTheLabelsAndEnablingBringsThemBack) {
  // Three fields and two check boxes are switched as one group, together with the six labels
  // listed below.
  const std::vector<const ParameterControl*> controls = {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS,
                                                         &SIM_TIME, &KEEP_SIM_TIME_PAR};
  auto labelsIn = [](ui::COLORREF colour) {
    return std::vector<Label>{{"Time shift:", 652, 259, colour}, {"Save", 672, 287, colour},
                              {"Sim Time", 672, 231, colour},    {"days", 788, 259, colour},
                              {"hours", 788, 231, colour},       {"minutes", 788, 287, colour}};
  };
  // The fields start out disabled and the boxes enabled, so the group is first brought to one
  // common state. From there the change to disabled shows on each of them.
  lf_enableTimeShiftControls(true);
  ui::driver::pumpUntilIdle();
  for (const ParameterControl* control : controls) EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(*control)));
  for (const Label& label : labelsIn(blackColour)) expectLabel(label);

  lf_enableTimeShiftControls(false);
  ui::driver::pumpUntilIdle();
  // The state is also kept in a flag, as the labels have no window of their own that could be
  // disabled. It has to change together with the controls.
  EXPECT_FALSE(mainWindowState.timeShiftControlsEnabled.load());
  for (const ParameterControl* control : controls) EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(*control)));
  for (const Label& label : labelsIn(greyColour)) expectLabel(label);
  // The other fields keep their state.
  EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(LOG)));

  // Enabling again must bring back both the flag and the black labels, which shows that disabling
  // left nothing behind.
  lf_enableTimeShiftControls(true);
  ui::driver::pumpUntilIdle();
  EXPECT_TRUE(mainWindowState.timeShiftControlsEnabled.load());
  for (const Label& label : labelsIn(blackColour)) expectLabel(label);
}

}  // namespace

// The text is built from the count alone, so this test needs no window and no fixture. Zero takes
// the plural like 3, and only 1 takes the singular.
TEST(ControlsTbloLabel, CountAndPlural) {
  struct Case {
    std::int32_t count;
    const char* text;
  };
  for (const Case& c : {Case{0, "0 airports in TBLO folder"}, Case{1, "1 airport in TBLO folder"},
                        Case{3, "3 airports in TBLO folder"}}) {
    tbloAirportCount = c.count;
    EXPECT_EQ(lf_tbloLabel(), c.text);
  }
  // No fixture resets the count here, so it is put back by hand for the tests that come later in
  // the process.
  tbloAirportCount = 0;
}
