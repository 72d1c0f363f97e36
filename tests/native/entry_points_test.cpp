// Turning GL names into entry points: the wglGetProcAddress rule with its
// opengl32.dll fallback, the all-or-nothing modern table and its lookup
// order, the slot-by-slot buffer table, and the context-version test.
#include <string.h>

#include <string>
#include <vector>

#include "gl/gl_api.h"
#include "native_fixture.h"

namespace {

struct Slots {
  intptr_t value[28];
};
// Copies 28 pointer-sized values, so the table must hold at least that many slots and keep them in
// the order of standin::ModernNames().
Slots SlotsOf(const kv::ModernGlApi &api) {
  Slots slots;
  memcpy(slots.value, &api, sizeof slots.value);
  return slots;
}

// Slots run gen, bind, data, sub-data, delete; index 3 is the one the legacy loader leaves null.
struct BufferSlots {
  intptr_t value[5];
};
BufferSlots SlotsOf(const kv::BufferEntryPoints &group) {
  BufferSlots slots;
  memcpy(slots.value, &group, sizeof slots.value);
  return slots;
}
// Fills all five slots with one known value, so a slot that still holds it afterwards was not
// written.
kv::BufferEntryPoints GroupOf(intptr_t marker) {
  kv::BufferEntryPoints group;
  BufferSlots slots = {{marker, marker, marker, marker, marker}};
  memcpy(&group, slots.value, sizeof group);
  return group;
}

// Leaves out the GetModuleHandleW and GetProcAddress calls of the fallback, so counts here are
// names asked for, in order.
std::vector<std::string> Lookups() { return NativeTest::CallsStartingWith("wglGetProcAddress"); }

std::vector<std::string> LookupsOf(std::initializer_list<const char *> names) {
  std::vector<std::string> out;
  for (const char *name : names) out.push_back(std::string("wglGetProcAddress(") + name + ")");
  return out;
}

class EntryPointsTest : public NativeTest {};

TEST_F(EntryPointsTest, NonAnswersFallBackToTheOpenGl32Export) {
  const intptr_t kExport = 0x5000;
  // Answers -1 to 3 count as no entry point: 2 with the module loaded yields the export, 0x5000. 4
  // is the first small value taken as an address, and then the module isn't consulted.
  const struct {
    const char *name;
    intptr_t wglAnswer;
    bool moduleLoaded;
    intptr_t exported;
    intptr_t expected;
    bool moduleAsked;
  } cases[] = {
      {"0 with export", 0, true, kExport, kExport, true},
      {"1 with export", 1, true, kExport, kExport, true},
      {"2 with export", 2, true, kExport, kExport, true},
      {"3 with export", 3, true, kExport, kExport, true},
      {"-1 with export", -1, true, kExport, kExport, true},
      {"3 without export", 3, true, 0, 0, true},
      {"export answering 1 is used unchanged", 2, true, 1, 1, true},
      {"no opengl32 module", 2, false, kExport, 0, true},
      {"4 is an entry point", 4, true, kExport, 4, false},
      {"an ordinary address", 0x7000, true, kExport, 0x7000, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetWglAnswer("glTestEntry", c.wglAnswer);
    standin::SetOpenGl32Loaded(c.moduleLoaded);
    standin::SetOpenGl32Export("glTestEntry", c.exported);

    EXPECT_EQ(reinterpret_cast<intptr_t>(kv::ResolveGlEntry("glTestEntry")), c.expected);

    // The export can only be asked for once a module handle was obtained, so a missing module ends
    // the log one call earlier.
    std::vector<std::string> calls = {"wglGetProcAddress(glTestEntry)"};
    if (c.moduleAsked) calls.push_back("GetModuleHandleW(opengl32.dll)");
    if (c.moduleAsked && c.moduleLoaded) calls.push_back("GetProcAddress(glTestEntry)");
    EXPECT_EQ(standin::Calls(), calls);
  }
}

TEST_F(EntryPointsTest, LoadGlEntryStoresNullToo) {
  const intptr_t fake = standin::FakeEntry("glUseProgram");
  // Starts non-null, so that the null found after the failed load proves the slot was overwritten.
  kv::PfnUseProgram slot = reinterpret_cast<kv::PfnUseProgram>(fake);
  standin::SetWglAnswer("glUseProgram", 0);
  EXPECT_FALSE(kv::LoadGlEntry("glUseProgram", &slot));
  EXPECT_EQ(slot, nullptr);

  standin::SetWglAnswer("glUseProgram", fake);
  EXPECT_TRUE(kv::LoadGlEntry("glUseProgram", &slot));
  EXPECT_EQ(reinterpret_cast<intptr_t>(slot), fake);

  // A null destination is refused before any name is looked up, which the empty log shows.
  standin::ClearCalls();
  EXPECT_FALSE(kv::LoadGlEntry<kv::PfnUseProgram>("glUseProgram", nullptr));
  EXPECT_FALSE(kv::LoadBufferEntryPoints(nullptr, true));
  EXPECT_TRUE(standin::Calls().empty());
}

TEST_F(EntryPointsTest, ModernTableLoadsAllInLookupOrder) {
  kv::ModernGlApi table = {};
  ASSERT_TRUE(kv::LoadModernGlApi(&table));

  Slots slots = SlotsOf(table);
  for (size_t i = 0; i < 28; ++i) {
    SCOPED_TRACE(standin::ModernNames()[i]);
    EXPECT_EQ(slots.value[i], standin::FakeEntry(standin::ModernNames()[i]));
  }

  // Lookup order differs from slot order here: glDeleteBuffers is asked for fourth but stored in
  // slot 4, and glBufferSubData comes fifth but belongs in slot 3.
  std::vector<std::string> expected =
      LookupsOf({"glGenBuffers", "glBindBuffer", "glBufferData", "glDeleteBuffers",
                 "glBufferSubData"});
  // From index 5 on, names are asked for in slot order.
  for (size_t i = 5; i < 28; ++i)
    expected.push_back(std::string("wglGetProcAddress(") + standin::ModernNames()[i] + ")");
  EXPECT_EQ(Lookups(), expected);
}

TEST_F(EntryPointsTest, ModernTableIsAllOrNothing) {
  // The count includes the missing name itself: glCreateShader follows the five buffer names, so
  // the load gives up after 6 lookups.
  const struct {
    const char *missing;
    size_t lookups;  // names asked for before giving up
  } cases[] = {
      {"glActiveTexture", 28},
      {"glCreateShader", 6},
      {"glDeleteBuffers", 4},  // fails in the buffer step, before any shader name
      {"glBufferSubData", 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.missing);
    // An empty table would reveal a partial write, a loaded one would reveal being cleared on
    // failure.
    for (bool loadedBefore : {false, true}) {
      SetUp();
      kv::ModernGlApi table = {};
      if (loadedBefore) {
        ASSERT_TRUE(kv::LoadModernGlApi(&table));
      }
      Slots before = SlotsOf(table);
      // Drops the 28 lookups of the preparing load, which would otherwise be counted below.
      standin::ClearCalls();
      standin::SetWglAnswer(c.missing, 0);

      EXPECT_FALSE(kv::LoadModernGlApi(&table));
      Slots after = SlotsOf(table);
      EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
      EXPECT_EQ(Lookups().size(), c.lookups);
      EXPECT_EQ(Lookups().back(), std::string("wglGetProcAddress(") + c.missing + ")");
    }
  }
}

TEST_F(EntryPointsTest, LegacyTableStopsAtTheFirstMissingName) {
  const intptr_t marker = standin::FakeEntry("glUseProgram");
  // The legacy table is a global filled slot by slot, so the marker shows how far the loader got.
  kv::g_legacyBuffers = GroupOf(marker);
  standin::SetWglAnswer("glBindBuffer", 0);

  EXPECT_FALSE(kv::LoadLegacyBufferApi());

  BufferSlots slots = SlotsOf(kv::g_legacyBuffers);
  // Unlike the modern table, a failed load keeps what it found before the gap and stores null for
  // the missing name.
  EXPECT_EQ(slots.value[0], standin::FakeEntry("glGenBuffers"));
  EXPECT_EQ(slots.value[1], 0);
  EXPECT_EQ(slots.value[2], marker);  // untouched
  EXPECT_EQ(slots.value[3], marker);
  EXPECT_EQ(slots.value[4], marker);
  EXPECT_EQ(Lookups(), LookupsOf({"glGenBuffers", "glBindBuffer"}));
}

TEST_F(EntryPointsTest, LegacyTableNeverAsksForBufferSubData) {
  // With no answer for this name, asking for it would show as a failed load or an extra lookup.
  standin::SetWglAnswer("glBufferSubData", 0);

  EXPECT_TRUE(kv::LoadLegacyBufferApi());

  BufferSlots slots = SlotsOf(kv::g_legacyBuffers);
  EXPECT_EQ(slots.value[0], standin::FakeEntry("glGenBuffers"));
  EXPECT_EQ(slots.value[1], standin::FakeEntry("glBindBuffer"));
  EXPECT_EQ(slots.value[2], standin::FakeEntry("glBufferData"));
  EXPECT_EQ(slots.value[3], 0);
  EXPECT_EQ(slots.value[4], standin::FakeEntry("glDeleteBuffers"));
  EXPECT_EQ(Lookups(),
            LookupsOf({"glGenBuffers", "glBindBuffer", "glBufferData", "glDeleteBuffers"}));
}

TEST_F(EntryPointsTest, VersionTestReadsMajorDotMinor) {
  // Major and minor compare as whole numbers, not as a decimal or as text: 3.10 passes because 10
  // is at least 3, and 10.0 because 10 exceeds 3. Without a minor number, "3" fails.
  const struct {
    const char *version;
    bool expected;
  } cases[] = {
      {"3.3", true},
      {"3.2", false},
      {"4.0", true},
      {"2.1", false},
      {"3.10", true},
      {"10.0", true},
      {"4.6.0 NVIDIA 550.54", true},
      {"3.3garbage", true},
      {" 3.3", true},  // white space before the first number is skipped
      {"OpenGL ES 3.2", false},
      {"3", false},
      {"", false},
      {"x.y", false},
      {"-4.5", false},
      {nullptr, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version != nullptr ? c.version : "(null)");
    standin::SetString(GL_VERSION, c.version);
    standin::ClearCalls();
    EXPECT_EQ(kv::IsGl33OrLater(), c.expected);
    // Each test reads the version exactly once and makes no other call, even when the text is
    // null.
    EXPECT_EQ(standin::Calls(), std::vector<std::string>{"glGetString(0x1F02)"});
  }
}

}  // namespace
