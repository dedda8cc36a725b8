// The POSIX files the plugins keep their data in, on a real directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/linux/backends.h"
#include "test_files.h"

namespace tolvek::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using testing_support::list_dir;
using testing_support::read_text;
using testing_support::TempDir;

unsigned mode_of(const std::string& path) {
  // stat follows links. A path that can't be read answers 0, so a missing file fails a mode check
  // instead of passing it.
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own directory and
// Files object.
struct PosixFilesTest : ::testing::Test {
  TempDir dir;
  std::unique_ptr<Files> files = make_posix_files();
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }
};

TEST_F(PosixFilesTest, AnAtomicWriteReplacesTheFileWithItsModeAndLeavesNothingElse) {
  const std::string target = path("réglages.json");
  ASSERT_TRUE(files->write_file_atomically(target, "ancien", 0600).ok());
  // The length is given because the text holds a zero byte: 7 + 1 + 7 = 15. Without it the string
  // would end at "nouveau", and a write that stops at a zero would go unnoticed.
  const std::string bytes("nouveau\0contenu", 15);
  // The mode differs from the first write's, which shows that the new mode is applied rather than
  // the old file's kept.
  ASSERT_TRUE(files->write_file_atomically(target, bytes, 0640).ok());
  EXPECT_EQ(read_text(target), bytes);
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(files->file_mode(target).value(), 0640u);
  EXPECT_THAT(list_dir(dir.path()), ElementsAre("réglages.json"));
  EXPECT_EQ(files->read_whole_file(target).value(), bytes);
}

TEST_F(PosixFilesTest, AWriteStoppedBeforeItsRenameLeavesTheOldFileWholeAndTheTemporaryBehind) {
  const std::string target = path("store.json");
  ASSERT_TRUE(files->write_file_atomically(target, "{}").ok());
  std::string temporary;
  AtomicWriteHooks hooks;
  // The hook gets the temporary file's path once its content is written. Returning an error ends
  // the write before the rename, as a crash at that point would.
  hooks.before_rename = [&](const std::string& written) -> Status {
    temporary = written;
    return make_error("arrêt simulé");
  };
  auto stopped = files->write_file_atomically(target, R"({"a":1})", 0600, hooks);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "arrêt simulé");
  EXPECT_EQ(read_text(target), "{}");
  // The temporary sits in the target's own directory, so the rename stays within one file system
  // and can replace the target in one step.
  EXPECT_THAT(temporary, StartsWith(path(".store.json.tmp-")));
  EXPECT_EQ(read_text(temporary), R"({"a":1})");
}

TEST_F(PosixFilesTest, MissingFilesAndDirectoriesAnswerAsTheirCallersNeed) {
  // For a read, absence is a successful answer with no content, and removing what isn't there
  // succeeds as well. A rename or a mode query has nothing to work on and fails.
  EXPECT_EQ(files->read_whole_file(path("absent")).value(), std::nullopt);
  EXPECT_TRUE(files->remove_file(path("absent")).ok());
  EXPECT_FALSE(files->rename_file(path("absent"), path("ailleurs")).ok());
  EXPECT_FALSE(files->file_mode(path("absent")).ok());
  // A write doesn't create missing parent directories; make_directories has to come first.
  EXPECT_THAT(files->write_file_atomically(path("pas/de/dossier"), "x").error(),
              HasSubstr("création impossible d'un fichier temporaire"));
}

TEST_F(PosixFilesTest, DirectoriesAreMadeWithTheirParentsAndAFileInTheWayIsRefused) {
  const std::string nested = path("a/b/c");
  ASSERT_TRUE(files->make_directories(nested, 0700).ok());
  // The second call shows that directories already there are accepted.
  ASSERT_TRUE(files->make_directories(nested, 0700).ok());
  // The mode is checked on a parent made along the way, not just on the last directory.
  EXPECT_EQ(mode_of(path("a/b")), 0700u);

  ASSERT_TRUE(files->write_file_atomically(path("a/fichier"), "x").ok());
  // Three refusals: a file at the path itself, a file where a parent should be, and an empty path.
  EXPECT_FALSE(files->make_directories(path("a/fichier")).ok());
  EXPECT_FALSE(files->make_directories(path("a/fichier/sous")).ok());
  EXPECT_FALSE(files->make_directories("").ok());

  ASSERT_TRUE(files->rename_file(path("a/fichier"), path("a/b/c/déplacé")).ok());
  EXPECT_EQ(read_text(path("a/b/c/déplacé")), "x");
  ASSERT_TRUE(files->remove_file(path("a/b/c/déplacé")).ok());
  EXPECT_TRUE(list_dir(nested).empty());
}

// What the store and the updater rely on to touch only regular files: a
// link is never followed, and a pipe never waits for a writer.
TEST_F(PosixFilesTest, OnlyARegularFileItselfIsReadAndEveryOtherKindIsToldApart) {
  ASSERT_TRUE(files->write_file_atomically(path("réglages.json"), R"({"a": 1})").ok());
  ASSERT_TRUE(files->make_directories(path("dossier.json")).ok());
  ASSERT_EQ(symlink(path("réglages.json").c_str(), path("lien.json").c_str()), 0);
  ASSERT_EQ(symlink(path("dossier.json").c_str(), path("lien-dossier").c_str()), 0);
  // A link whose target doesn't exist. It must be reported as something present, not as an absent
  // file.
  ASSERT_EQ(symlink(path("absent").c_str(), path("lien-mort.json").c_str()), 0);
  // Opening a pipe for reading normally blocks until a writer comes, so a careless read would hang
  // the test here instead of failing.
  ASSERT_EQ(mkfifo(path("tube.json").c_str(), 0600), 0);

  EXPECT_EQ(files->read_regular_file(path("réglages.json")).value(), R"({"a": 1})");
  EXPECT_EQ(files->read_regular_file(path("absent")).value(), std::nullopt);
  // The first link leads to a regular file and is refused all the same: the kind of the name
  // itself counts, not that of its target.
  for (const char* name : {"lien.json", "lien-dossier", "lien-mort.json", "tube.json", "dossier.json"}) {
    SCOPED_TRACE(name);
    auto refused = files->read_regular_file(path(name));
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.error(), HasSubstr("fichier ordinaire"));
  }
  // The plain read follows a link, as it always did.
  EXPECT_EQ(files->read_whole_file(path("lien.json")).value(), R"({"a": 1})");

  struct Case {
    const char* name;
    FileKind kind;
  };
  // Links are Other whatever they lead to, even when the target is missing. Absent is kept for a
  // name that has no entry at all.
  const Case kinds[] = {
      {"réglages.json", FileKind::Regular}, {"dossier.json", FileKind::Directory}, {"lien.json", FileKind::Other},
      {"lien-dossier", FileKind::Other},    {"lien-mort.json", FileKind::Other},   {"tube.json", FileKind::Other},
      {"absent", FileKind::Absent},
  };
  for (const auto& c : kinds) EXPECT_EQ(files->file_kind(path(c.name)).value(), c.kind) << c.name;

  // The names come without "." and "..", and in no promised order.
  EXPECT_THAT(files->list_directory(dir.path()).value(),
              UnorderedElementsAre("réglages.json", "dossier.json", "lien.json", "lien-dossier", "lien-mort.json",
                                   "tube.json"));
  EXPECT_THAT(files->list_directory(path("dossier.json")).value(), IsEmpty());
  EXPECT_FALSE(files->list_directory(path("absent")).ok());
  EXPECT_FALSE(files->list_directory(path("réglages.json")).ok());
}

TEST_F(PosixFilesTest, ARenameIfAbsentNeverReplacesWhateverIsThere) {
  ASSERT_TRUE(files->write_file_atomically(path("source"), "à déplacer").ok());
  ASSERT_TRUE(files->write_file_atomically(path("fichier"), "déjà là").ok());
  ASSERT_TRUE(files->make_directories(path("dossier")).ok());
  // A dead link is the hard case: a check that follows links would find nothing there and let the
  // rename replace it.
  ASSERT_EQ(symlink(path("absent").c_str(), path("lien-mort").c_str()), 0);
  for (const char* taken : {"fichier", "dossier", "lien-mort"}) {
    SCOPED_TRACE(taken);
    // A taken name is a successful answer of false, not an error, and the source stays where it
    // was.
    EXPECT_FALSE(files->rename_file_if_absent(path("source"), path(taken)).value());
    EXPECT_EQ(read_text(path("source")), "à déplacer");
  }
  EXPECT_EQ(read_text(path("fichier")), "déjà là");
  EXPECT_EQ(files->file_kind(path("lien-mort")).value(), FileKind::Other);

  EXPECT_TRUE(files->rename_file_if_absent(path("source"), path("libre")).value());
  EXPECT_EQ(read_text(path("libre")), "à déplacer");
  EXPECT_EQ(files->file_kind(path("source")).value(), FileKind::Absent);
  // The source has already moved, so this is a real error, unlike the taken names above.
  EXPECT_FALSE(files->rename_file_if_absent(path("source"), path("ailleurs")).ok());
}

TEST_F(PosixFilesTest, UserDirectoriesFollowTheBaseDirectoryRules) {
  struct Case {
    UserDirectory which;
    const char* variable;
    const char* value;  // nullptr: unset
    std::string expected;
  };
  const std::string home = dir.path();
  // Only an absolute path in the variable counts. A relative, empty or unset one falls back to the
  // default folder under HOME.
  const Case cases[] = {
      {UserDirectory::Data, "XDG_DATA_HOME", "/srv/données", "/srv/données"},
      {UserDirectory::Data, "XDG_DATA_HOME", "relatif/ignoré", home + "/.local/share"},
      {UserDirectory::Data, "XDG_DATA_HOME", nullptr, home + "/.local/share"},
      {UserDirectory::Config, "XDG_CONFIG_HOME", "/srv/config", "/srv/config"},
      {UserDirectory::Config, "XDG_CONFIG_HOME", "", home + "/.config"},
  };
  // Points HOME at the test's directory, so that the expected fallback paths are known.
  setenv("HOME", home.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
    // A null value has to go to unsetenv, since setenv needs a string; an empty value is a
    // separate case.
    if (c.value) {
      setenv(c.variable, c.value, 1);
    } else {
      unsetenv(c.variable);
    }
    EXPECT_EQ(files->user_directory(c.which).value(), c.expected);
  }
}

}  // namespace
}  // namespace tolvek::platform
