// The registry file and the class and type library registration of the component layer.
#include <gtest/gtest.h>

#include "platform/class_registration.h"
#include "platform/registry.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::Guid;
using platform::Registry;
using testing_support::TempPrefix;

// The ids use both accepted spellings, braced upper case and bare lower case, and each parse is
// dereferenced at once, so it is assumed to succeed.
const Guid kClass = *platform::GuidFromString("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
const Guid kLib = *platform::GuidFromString("b0b1b2b3-c4c5-d6d7-e8e9-fafbfcfdfeff");
const Guid kIface = *platform::GuidFromString("{11111111-2222-3333-4444-555555555555}");

TEST(Guid, FormatsAndParses) {
  // Formatting gives the braced upper-case form whichever spelling was parsed, as the lower-case
  // kLib shows.
  EXPECT_EQ(platform::GuidToString(kClass), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  EXPECT_EQ(platform::GuidToString(kLib), "{B0B1B2B3-C4C5-D6D7-E8E9-FAFBFCFDFEFF}");
  // The rejected inputs are: empty, one hex digit short, no closing brace, a plus sign instead of
  // a hyphen, and a non-hex letter.
  for (const char* bad :
       {"", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
        "0A1B2C3D+4E5F-6071-8293-A4B5C6D7E8F9", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}"})
    EXPECT_FALSE(platform::GuidFromString(bad)) << bad;
}

TEST(Registry, ValuesSurviveTheFileWithEscapesAndIgnoreCase) {
  TempPrefix prefix;
  {
    // The inner scope saves through one Registry, and a second one loads the file, so every check
    // below covers the round trip through the file.
    Registry reg;
    ASSERT_TRUE(reg.Loaded());
    // An empty value name sets the key's default value; backslashes, quotes and a newline must be
    // escaped in the file and restored on load.
    ASSERT_TRUE(reg.SetValue("HKEY_CLASSES_ROOT\\A\\B", "", "C:\\Windows\\x \"q\"\nnext"));
    ASSERT_TRUE(reg.SetValue("HKEY_CLASSES_ROOT\\A\\B", "ThreadingModel", "Apartment"));
    // Non-ASCII text must come back byte for byte.
    ASSERT_TRUE(reg.SetValue("HKEY_CLASSES_ROOT\\A\\C", "", "远程"));
    ASSERT_TRUE(reg.Save());
  }
  Registry reg;
  ASSERT_TRUE(reg.Loaded());
  // Key paths and value names are looked up ignoring case, and a trailing backslash still names
  // the same key.
  EXPECT_EQ(reg.GetValue("hkey_classes_root\\a\\b"), "C:\\Windows\\x \"q\"\nnext");
  EXPECT_EQ(reg.GetValue("HKEY_CLASSES_ROOT\\A\\B\\", "threadingmodel"), "Apartment");
  EXPECT_EQ(reg.GetValue("HKEY_CLASSES_ROOT\\A\\C"), "远程");
  // Subkeys come back under the names they were created with, in the order B then C.
  EXPECT_EQ(reg.SubKeys("HKEY_CLASSES_ROOT\\A"), (std::vector<std::string>{"B", "C"}));
  EXPECT_TRUE(reg.KeyExists("HKEY_CLASSES_ROOT"));
  // DeleteTree returns true only when the key existed; it removes the key and everything below it.
  EXPECT_TRUE(reg.DeleteTree("HKEY_CLASSES_ROOT\\A"));
  EXPECT_FALSE(reg.KeyExists("HKEY_CLASSES_ROOT\\A\\B"));
  EXPECT_FALSE(reg.DeleteTree("HKEY_CLASSES_ROOT\\A"));  // gone already
}

TEST(Registry, UnreadableFileAndProtectedKeys) {
  TempPrefix prefix;
  // A value line before any key header makes the file unreadable, and Loaded reports false.
  testing_support::WriteBytes(Registry::DefaultFile(), "\"value before any key\"=\"x\"\n");
  EXPECT_FALSE(Registry().Loaded());

  std::filesystem::remove(Registry::DefaultFile());
  Registry reg;
  // Protection covers the key's subtree: a write below CLSID fails while a sibling key is still
  // writable.
  reg.SetProtected("HKEY_CLASSES_ROOT\\CLSID", true);
  EXPECT_FALSE(reg.SetValue("HKEY_CLASSES_ROOT\\CLSID\\{x}", "", "v"));
  EXPECT_TRUE(reg.SetValue("HKEY_CLASSES_ROOT\\Other", "", "v"));
  ASSERT_TRUE(reg.Save());
  Registry again;  // the protection is kept in the file
  EXPECT_FALSE(again.CreateKey("HKEY_CLASSES_ROOT\\CLSID\\y"));
  EXPECT_FALSE(again.DeleteTree("HKEY_CLASSES_ROOT"));  // a protected key is inside
  EXPECT_EQ(again.GetValue("HKEY_CLASSES_ROOT\\Other"), "v");

  // A registry file that cannot be replaced.
  std::filesystem::remove(Registry::DefaultFile());
  // A directory with an entry now sits at the file's path, so Save cannot replace it and fails.
  std::filesystem::create_directories(Registry::DefaultFile() / "blocked");
  EXPECT_FALSE(Registry().Save());
}

TEST(ClassRegistration, ControlClassTypeLibraryAndLookups) {
  TempPrefix prefix;
  Registry reg;
  platform::ClassRegistration c;
  c.clsid = kClass;
  c.typeName = "Sample Control";
  c.modulePath = "C:\\Windows\\System32\\Sample.ocx";
  c.isControl = true;
  c.progId = "SAMPLE.SampleCtrl.1";
  // 0x20191 is 131473 in decimal, and MiscStatus is stored as that decimal string.
  c.miscStatus = 0x20191;
  c.typeLib = kLib;
  ASSERT_TRUE(platform::RegisterClass(reg, c));
  platform::TypeLibrary lib;
  lib.libid = kLib;
  lib.helpString = "Sample module";
  // One dispatch interface with one member; its Interface key must be gone after the type library
  // is unregistered.
  lib.interfaces = {{kIface, "_DSample", "Dispatch", {{"AboutBox", -552}}}};
  ASSERT_TRUE(platform::RegisterTypeLib(reg, lib, c.modulePath));

  const std::string key = platform::ClassKey(kClass);
  EXPECT_EQ(reg.GetValue(key), "Sample Control");
  EXPECT_EQ(reg.GetValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(reg.GetValue(key + "\\MiscStatus\\1"), "131473");
  // The toolbox bitmap is the module path followed by ", 1".
  EXPECT_EQ(reg.GetValue(key + "\\ToolboxBitmap32"), "C:\\Windows\\System32\\Sample.ocx, 1");
  EXPECT_EQ(reg.GetValue(key + "\\TypeLib"), platform::GuidToString(kLib));
  EXPECT_EQ(reg.GetValue(key + "\\Version"), "1.0");
  // The ProgID lookup ignores case.
  EXPECT_EQ(platform::ClassFromProgId(reg, "sample.samplectrl.1"), kClass);
  EXPECT_EQ(platform::ClassModulePath(reg, kClass), c.modulePath);
  const std::string libKey = "HKEY_CLASSES_ROOT\\TypeLib\\" + platform::GuidToString(kLib);
  EXPECT_EQ(reg.GetValue(libKey + "\\1.0"), "Sample module");
  // HELPDIR is the module path without its file name.
  EXPECT_EQ(reg.GetValue(libKey + "\\1.0\\HELPDIR"), "C:\\Windows\\System32");

  // Version 2.0 was never registered, so nothing is removed and the call fails.
  EXPECT_FALSE(platform::UnRegisterTypeLib(reg, kLib, 2, 0, 0));  // no such version
  EXPECT_TRUE(platform::UnRegisterTypeLib(reg, kLib, 1, 0, 0));
  EXPECT_FALSE(reg.KeyExists(libKey));
  EXPECT_FALSE(reg.KeyExists("HKEY_CLASSES_ROOT\\Interface\\" + platform::GuidToString(kIface)));
  EXPECT_FALSE(platform::UnRegisterTypeLib(reg, kLib, 1, 0, 0));
  // Unregistering removes both the class key and the ProgID that maps to it.
  EXPECT_TRUE(platform::UnregisterClass(reg, kClass, c.progId));
  EXPECT_FALSE(platform::ClassFromProgId(reg, c.progId));
  EXPECT_FALSE(reg.KeyExists(key));
}

}  // namespace
