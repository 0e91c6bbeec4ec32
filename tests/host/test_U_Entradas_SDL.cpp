// Game controllers through SDL2, with SDL's virtual joysticks standing in for
// plugged-in devices: reading a game controller and a plain joystick, the
// listing for the Emulation dialog, unplugging and plugging in again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "core/U_Mensajes.h"
#include "host/U_Entradas.h"
#include "core/U_Cfg.h"

namespace {

// A virtual device: a game controller (SDL knows its layout) or a plain
// joystick with two axes, one hat and two buttons.
int Attach(const char* name, bool controller) {
  SDL_VirtualJoystickDesc d;
  std::memset(&d, 0, sizeof d);
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_FLIGHT_STICK;
  d.naxes = controller ? 6 : 2;
  d.nbuttons = controller ? 15 : 2;
  d.nhats = controller ? 0 : 1;
  d.vendor_id = 0x1234;
  d.product_id = controller ? 0x0001 : 0x0002;
  d.name = name;
  return SDL_JoystickAttachVirtualEx(&d);
}

// The index of the attached device called name, or -1.
int IndexOf(const char* name) {
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (const char* n = SDL_JoystickNameForIndex(i); n && std::strcmp(n, name) == 0) return i;
  return -1;
}

// The GUID text of the device, built from SDL's own GUID string.
std::string GUIDTextOf(int index) {
  char s[33];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), s, sizeof s);
  std::string text = "{";
  for (int k = 0; k < 32; k++) {
    if (k == 8 || k == 12 || k == 16 || k == 20) text += '-';
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
  }
  return text + "}";
}

void Choose(int index) { ASSERT_TRUE(TextToGUID(GUIDTextOf(index), CfgEMU.Joy_ID)); }

// The device SDL has open for it (the handle the reads go through).
SDL_Joystick* Handle(int index) { return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index)); }

std::vector<uint8_t> Joy() { return std::vector<uint8_t>(JoyState, JoyState + 6); }
using J = std::vector<uint8_t>;  // up, down, right, left, fire 1, fire 2

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CfgEMU = TCfgEMU{};
    UseSDLJoystick();
    // Looking at the list starts SDL's joysticks, so virtual ones can be attached.
    std::vector<std::string> names, ids;
    ListControllers(names, ids);
    ASSERT_TRUE(SDL_WasInit(SDL_INIT_JOYSTICK));
  }
  void TearDown() override {
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    InputClose();
    SetJoystickHost(nullptr);
  }
};

TEST_F(ControllerTest, AGameControllerGivesStickDPadAndTwoButtons) {
  int i = Attach("p16 test pad", true);
  ASSERT_GE(i, 0) << SDL_GetError();
  Choose(i);
  InputOpen();
  SDL_Joystick* j = Handle(IndexOf("p16 test pad"));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, -30000);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  InputPoll();
  EXPECT_EQ(Joy(), (J{0, 0, 0, 1, 1, 0}));
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 10000);  // inside the dead zone
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  InputPoll();
  EXPECT_EQ(Joy(), (J{0, 1, 1, 0, 0, 1}));
}

TEST_F(ControllerTest, APlainJoystickGivesAxesTheFirstHatAndButtons) {
  int i = Attach("p16 test stick", false);
  ASSERT_GE(i, 0) << SDL_GetError();
  ASSERT_FALSE(SDL_IsGameController(i));
  Choose(i);
  InputOpen();
  SDL_Joystick* j = Handle(IndexOf("p16 test stick"));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
  InputPoll();
  EXPECT_EQ(Joy(), (J{1, 0, 1, 0, 0, 0}));
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_CENTERED);
  SDL_JoystickSetVirtualAxis(j, 1, 32767);
  SDL_JoystickSetVirtualAxis(j, 0, -16000);  // inside the dead zone
  SDL_JoystickSetVirtualButton(j, 1, 1);
  InputPoll();
  EXPECT_EQ(Joy(), (J{0, 1, 0, 0, 0, 1}));
}

TEST_F(ControllerTest, TheListNamesNoneThenEachKindOfControllerOnce) {
  Attach("p16 test pad", true);
  Attach("p16 test pad", true);  // a second one of the same kind
  Attach("p16 test stick", false);
  std::vector<std::string> names, ids;
  ListControllers(names, ids);
  ASSERT_EQ(names.size(), 3u);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(names[0], "None");
  EXPECT_EQ(ids[0], "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(ids[1], GUIDTextOf(IndexOf("p16 test pad")));
  EXPECT_EQ(names[2], "p16 test stick");
  EXPECT_EQ(ids[2], GUIDTextOf(IndexOf("p16 test stick")));

  // "None" comes from the message table, in the interface's language.
  std::vector<std::string> texts(MsgCount, "x");
  texts[MsgNone] = "Ninguno";
  SetMessageTable(texts);
  ListControllers(names, ids);
  SetMessageTable({});
  EXPECT_EQ(names[0], "Ninguno");

  // The identifier chosen from the list opens that controller.
  ASSERT_TRUE(TextToGUID(ids[2], CfgEMU.Joy_ID));
  InputOpen();
  SDL_JoystickSetVirtualButton(Handle(IndexOf("p16 test stick")), 0, 1);
  InputPoll();
  EXPECT_EQ(Joy(), (J{0, 0, 0, 0, 1, 0}));
}

TEST_F(ControllerTest, SDLLeavesCtrlCAndTerminationToTheProgram) {
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction sa;
    ASSERT_EQ(sigaction(sig, nullptr, &sa), 0);
    EXPECT_EQ(sa.sa_handler, SIG_DFL) << sig;
  }
}

TEST_F(ControllerTest, AControllerThatIsNotThereAtOpenIsForgotten) {
  ASSERT_TRUE(TextToGUID("{03000000-5E04-0000-8E02-000000007801}", CfgEMU.Joy_ID));
  InputOpen();
  EXPECT_TRUE(CfgEMU.Joy_ID.IsNull());
  InputPoll();
  EXPECT_EQ(Joy(), (J{0, 0, 0, 0, 0, 0}));
}

TEST_F(ControllerTest, UnpluggedTheControllerReadsZeroAndIsForgotten) {
  int i = Attach("p16 test pad", true);
  Choose(i);
  InputOpen();
  SDL_JoystickSetVirtualButton(Handle(i), SDL_CONTROLLER_BUTTON_A, 1);
  InputPoll();
  EXPECT_EQ(Joy(), (J{0, 0, 0, 0, 1, 0}));
  SDL_JoystickDetachVirtual(IndexOf("p16 test pad"));
  InputPoll();
  EXPECT_EQ(Joy(), (J{0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(CfgEMU.Joy_ID.IsNull());

  // Plugged in again, it is not used until chosen anew.
  SDL_Joystick* j = SDL_JoystickOpen(Attach("p16 test pad", true));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  InputPoll();
  EXPECT_EQ(Joy(), (J{0, 0, 0, 0, 0, 0}));
  SDL_JoystickClose(j);
}

TEST_F(ControllerTest, PluggedInAgainBeforeTheNextFrameTheControllerIsKept) {
  int i = Attach("p16 test pad", true);
  Choose(i);
  TGUID chosen = CfgEMU.Joy_ID;
  InputOpen();
  InputPoll();
  SDL_JoystickDetachVirtual(IndexOf("p16 test pad"));
  Attach("p16 test pad", true);
  InputPoll();  // the old device is gone, the same kind is listed: taken anew
  EXPECT_EQ(Joy(), (J{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(CfgEMU.Joy_ID, chosen);
  SDL_Joystick* j = Handle(IndexOf("p16 test pad"));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
  InputPoll();
  EXPECT_EQ(Joy(), (J{0, 0, 0, 0, 0, 1}));
}

}  // namespace
