/*
 * Drives the event log's writers inside a temporary folder tree and compares the resulting files
 * byte for byte. The fixture fixes what the result depends on: the program folder, HOME and
 * XDG_STATE_HOME, the format settings, the clock and the switch LogEnabled. Each test then changes
 * one or more of these, writes, and looks at which file appeared and what it holds, or at the
 * EInOutError raised. The expected order of places is the Log folder beside the program, then the
 * user's state folder, then an exception.
 */
#include "app/uLog.h"
#include "app/uMain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "prepare/ProgramFolder.h"
#include "support/EnvGuard.h"
#include "support/Files.h"

using namespace upd;
using upd::test::ReadBytes;
using upd::test::TEnvGuard;
using upd::test::TTempFolder;
namespace fs = std::filesystem;

namespace {

// The clock, the program folder and LogEnabled outlive a test object, so TearDown puts them back.
// SetUp and TearDown must also stand being called in turn within one test, because the fallback
// test rebuilds the fixture between its cases.
class EventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder.emplace();
    FRoot = FFolder->Path();
    FProgram = FRoot / "program";
    fs::create_directories(FProgram);
    SetProgramFolderForTesting(Utf8ToUtf16(FProgram.string()));
    // The user's home is there; the state folder inside it is not yet.
    fs::create_directories(FRoot / "home");
    // Set again on each SetUp, so a case that unset or replaced XDG_STATE_HOME does not affect the
    // next one.
    FState.Set((FRoot / "home" / "state").string());
    FHome.Set((FRoot / "home").string());
    FormatSettings() = TFormatSettings::Russian();
    SetClock(EncodeDate(2020, 3, 5) + EncodeTime(14, 7, 9, 0));
    LogEnabled = true;
  }
  void TearDown() override {
    SetClockForTesting(nullptr);
    SetProgramFolderForTesting(u"");
    LogEnabled = true;
    FFolder.reset();
  }
  static void SetClock(TDateTime aNow) {
    // The time is captured by value and stands still until the next call, which lets tests expect
    // exact timestamps and file names.
    SetClockForTesting([aNow] { return aNow; });
  }
  // A path that no one, not even root, can create: its parent is a plain file.
  fs::path Unmakeable(const std::string& aName) {
    // The temporary stream closes at the end of this statement, so the file exists before the path
    // is returned. Repeated calls just rewrite it.
    std::ofstream(FRoot / "plain-file") << "not a folder";
    return FRoot / "plain-file" / aName;
  }
  // Matches only the date set in SetUp; a test that moves the clock to another day has to spell
  // out its own file name.
  fs::path ProgramLog() const { return FProgram / "Log" / "2020-03-05.log"; }

  std::optional<TTempFolder> FFolder;
  fs::path FRoot, FProgram;
  TEnvGuard FState{"XDG_STATE_HOME"}, FHome{"HOME"};
};

TEST_F(EventLog, FirstWriteOfTheDayCreatesTheFolderAndAFileHoldingExactlyTheLine) {
  ASSERT_FALSE(fs::exists(FProgram / "Log"));
  WriteLog(u"Тест");
  EXPECT_EQ(Utf16ToUtf8(GetLogFileName()), ProgramLog().string());
  EXPECT_EQ(ReadBytes(ProgramLog()), "\xD2\xE5\xF1\xF2\r\n");  // windows-1251, CR LF, no BOM

  WriteLog(u"Test 2");
  // The second write appends, leaving the first line in place.
  EXPECT_EQ(ReadBytes(ProgramLog()), "\xD2\xE5\xF1\xF2\r\nTest 2\r\n");
  EXPECT_FALSE(fs::exists(FRoot / "home" / "state")) << "the folder beside the program served";
}

TEST_F(EventLog, TimedEntryOfATwoLineRunLogGivesThreeLines) {
  WriteLogWithTime(u"[05.03.2020 14:07:01]: Первая\r\n[05.03.2020 14:07:02]: Вторая\r\n", false);
  // The timestamp is put once before the whole text, and the writer adds its own CR LF after it.
  // As the text already ends in CR LF, the third line is empty.
  EXPECT_EQ(ReadBytes(ProgramLog()),
            UnicodeToAnsi(u"05.03.2020 14:07:09: [05.03.2020 14:07:01]: Первая\r\n"
                          u"[05.03.2020 14:07:02]: Вторая\r\n"
                          u"\r\n"));
}

TEST_F(EventLog, CharactersOutsideWindows1251AreReplaced) {
  struct Case {
    std::u16string Text;
    // A literal is split after \xB9 because the hex escape would otherwise take the following 5 as
    // another digit.
    std::string Bytes;
  } Cases[] = {
      {u"Товар \u4E2D", "\xD2\xEE\xE2\xE0\xF0 ?\r\n"},
      {u"\U0001F600 №5 €", "? \xB9" "5 \x88\r\n"},  // one '?' for a surrogate pair; № and € are in 1251
  };
  for (const Case& C : Cases) {
    // Writes append, so the previous case's file has to go; on the first pass there is none, and
    // remove then merely returns false.
    fs::remove(ProgramLog());
    WriteLog(C.Text);
    EXPECT_EQ(ReadBytes(ProgramLog()), C.Bytes) << Utf16ToUtf8(C.Text);
  }
}

TEST_F(EventLog, EachWriteFindsTheDaysFileAnew) {
  SetClock(EncodeDate(2020, 3, 5) + EncodeTime(23, 59, 59, 0));
  WriteLog(u"before midnight");
  SetClock(EncodeDate(2020, 3, 6) + EncodeTime(0, 0, 1, 0));
  WriteLogWithTime(u"after midnight", false);
  EXPECT_EQ(ReadBytes(ProgramLog()), "before midnight\r\n");
  // The hour has no leading zero: one second past midnight is 0:00:01.
  EXPECT_EQ(ReadBytes(FProgram / "Log" / "2020-03-06.log"), "06.03.2020 0:00:01: after midnight\r\n");
}

TEST_F(EventLog, SwitchedOffOnlyAForcedTimedEntryIsWritten) {
  LogEnabled = false;
  WriteLog(u"plain");
  WriteLogWithTime(u"timed", false);
  EXPECT_FALSE(fs::exists(FProgram / "Log"));
  WriteLogWithTime(u"forced", true);
  EXPECT_EQ(ReadBytes(ProgramLog()), "05.03.2020 14:07:09: forced\r\n");
}

TEST_F(EventLog, AnUnwritablePlaceBesideTheProgramFallsBackToTheUsersStateFolder) {
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
    // Kept relative because rebuilding the fixture replaces the root after this table has been
    // built; the full path is joined only after the write.
    fs::path Expected;  // below the test's root folder
  } Cases[] = {
      {"program folder cannot hold Log",
       [&] { SetProgramFolderForTesting(Utf8ToUtf16(Unmakeable("program").string())); },
       fs::path("home") / "state" / "upd-converter" / "Log" / "2020-03-05.log"},
      {"the day's file cannot be written, no XDG_STATE_HOME",
       [&] {
         // Here the Log folder itself exists and only opening the file fails, so the fallback must
         // cover that step as well as creating the folder.
         fs::create_directories(ProgramLog());  // a folder where the file should be
         FState.Unset();
       },
       fs::path("home") / ".local" / "state" / "upd-converter" / "Log" / "2020-03-05.log"},
      {"a relative XDG_STATE_HOME does not count",
       [&] {
         SetProgramFolderForTesting(Utf8ToUtf16(Unmakeable("program").string()));
         FState.Set("relative/state");
       },
       fs::path("home") / ".local" / "state" / "upd-converter" / "Log" / "2020-03-05.log"},
  };
  bool First = true;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The first case uses the SetUp already run by the test framework; later ones start from a
    // fresh tree, so no log or blocking folder is left over.
    if (!std::exchange(First, false)) {
      TearDown();
      SetUp();
    }
    C.Arrange();
    WriteLog(u"Тест");
    fs::path Expected = FRoot / C.Expected;
    EXPECT_EQ(Utf16ToUtf8(GetLogFileName()), Expected.string());
    EXPECT_EQ(ReadBytes(Expected), "\xD2\xE5\xF1\xF2\r\n");
    struct stat St;
    // Two steps up from the file is upd-converter, the folder above Log.
    ASSERT_EQ(stat(Expected.parent_path().parent_path().c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0700u) << "the state folders we make are the user's alone";
  }
}

TEST_F(EventLog, WithNeitherPlaceWritableTheWriterRaises) {
  fs::path Program = Unmakeable("program");
  SetProgramFolderForTesting(Utf8ToUtf16(Program.string()));
  FState.Set(Unmakeable("state").string());
  for (int Writer = 0; Writer < 2; ++Writer) {
    try {
      if (Writer == 0) WriteLog(u"lost");
      else WriteLogWithTime(u"lost", false);
      // Reached only when the writer returns normally.
      ADD_FAILURE() << "writer " << Writer << " did not raise";
    } catch (const EInOutError& E) {
      std::string Message = E.what();
      EXPECT_NE(Message.find("Невозможно создать директорию: \"" + (Program / "Log").string() + "\"."),
                std::string::npos)
          << Message;
      // The message has to name both places tried, the one beside the program and the one in the
      // state folder.
      EXPECT_NE(Message.find(Unmakeable("state").string()), std::string::npos) << Message;
      // ENOTDIR follows from both paths running through a plain file.
      EXPECT_EQ(E.ErrorCode, ENOTDIR);
    }
  }
  // Asking for the name alone raises too, without any write.
  EXPECT_THROW(GetLogFileName(), EInOutError);
}

// Characters from cells that would reorder or hide text where the log is read (bidirectional
// marks, embeddings, overrides and isolates, zero-width characters) are escaped in every line, as
// control characters are; the line breaks between a run log's lines stay.
TEST_F(EventLog, EveryLineEscapesControlAndInvisibleFormatCharacters) {
  struct Case {
    char16_t Char;
    const char* Shown;
  } Cases[] = {
      {u'\x1B', "\\x1B"},    {u'\u200E', "\\u200E"}, {u'\u200F', "\\u200F"}, {u'\u061C', "\\u061C"},
      {u'\u202A', "\\u202A"}, {u'\u202E', "\\u202E"}, {u'\u2066', "\\u2066"}, {u'\u2069', "\\u2069"},
      {u'\u200B', "\\u200B"}, {u'\uFEFF', "\\uFEFF"},
  };
  // The file is not removed between cases, so the expected text grows with each one and is
  // compared once at the end.
  std::string Expected;
  for (const Case& C : Cases) {
    const std::u16string Text = u"ООО " + std::u16string(1, C.Char) + u"Ромашка";
    WriteLog(Text);
    WriteLogWithTime(u"[05.03.2020 14:07:01]: " + Text + u"\r\n[05.03.2020 14:07:02]: вторая\r\n", false);
    // The escape is plain ASCII and so survives the conversion to windows-1251, where a character
    // such as U+200E would have become a question mark.
    const std::string Line = "\xCE\xCE\xCE " + std::string(C.Shown) + "\xD0\xEE\xEC\xE0\xF8\xEA\xE0";
    Expected += Line + "\r\n" + "05.03.2020 14:07:09: [05.03.2020 14:07:01]: " + Line +
                "\r\n[05.03.2020 14:07:02]: \xE2\xF2\xEE\xF0\xE0\xFF\r\n\r\n";
  }
  EXPECT_EQ(ReadBytes(ProgramLog()), Expected);
  // Plain Russian text, with its own punctuation, stays as it is.
  EXPECT_EQ(Utf16ToUtf8(EscapeControls(u"«Ромашка» — №5, 20 %")), "«Ромашка» — №5, 20 %");
}

// A HOME or XDG_STATE_HOME naming a place that is not there is no place for the log: the program
// builds no such path, and the writer raises (the run then warns that the log is unavailable).
TEST_F(EventLog, AHomeOrStateFolderPointingNowhereIsNotMade) {
  SetProgramFolderForTesting(Utf8ToUtf16(Unmakeable("program").string()));
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
    // The topmost missing folder, so that even a partly built path is noticed.
    fs::path NotMade;
  } Cases[] = {
      {"HOME nowhere, no XDG_STATE_HOME", [&] { FState.Unset(); FHome.Set((FRoot / "nowhere" / "home").string()); },
       FRoot / "nowhere"},
      {"XDG_STATE_HOME nowhere outside the home", [&] { FState.Set((FRoot / "elsewhere" / "state").string()); },
       FRoot / "elsewhere"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Arrange();
    try {
      WriteLog(u"lost");
      ADD_FAILURE() << "the writer did not raise";
    } catch (const EInOutError& E) {
      EXPECT_NE(std::string(E.what()).find("программа её не создаёт"), std::string::npos) << E.what();
    }
    EXPECT_FALSE(fs::exists(C.NotMade));
  }
}

}  // namespace
