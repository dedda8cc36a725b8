// Crash-safe files on POSIX: temporary file, fsync, rename, fsync of the
// directory.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/linux/backends.h"

namespace tolvek::platform {

namespace {

// Takes the error number as an argument because a close() or unlink() in the caller may have
// overwritten errno by then.
std::string error_text(std::string_view what, const std::string& path, int err) {
  return std::string(what) + " " + path + " : " + std::strerror(err);
}

// Works on the text alone: "/etc/app.conf" gives "/etc", "/app.conf" gives "/" and "app.conf"
// gives ".", so the result is never empty.
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// write() may accept fewer bytes than asked, so the view shrinks by what was taken: of 10000 bytes
// with 4096 written, 5904 remain for the next round. On failure the descriptor stays open, for the
// caller to close.
Status write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(error_text("écriture impossible dans", path, errno));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// A rename survives a crash once the directory holding the new name has been synced, so callers
// run this after the rename.
Status sync_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return make_error(error_text("ouverture impossible du dossier", directory, errno));
  const int synced = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (synced != 0) return make_error(error_text("synchronisation impossible du dossier", directory, err));
  return {};
}

// Takes over `fd` and closes it on success and on failure alike; the caller must not use it
// afterwards. EINTR means a signal came before any data, so the read is tried again.
Result<std::string> read_open_file(int fd, const std::string& path) {
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return make_error(error_text("lecture impossible de", path, err));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return content;
}

// A missing file gives an empty optional and an empty file an empty string, so callers can tell
// the two apart.
Result<std::optional<std::string>> read_file(const std::string& path, int flags, bool regular_only) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    // O_NOFOLLOW makes open() fail with ELOOP when the last component is a symbolic link.
    if (errno == ELOOP && regular_only)
      return make_error("lecture refusée de " + path + " : lien symbolique, pas un fichier ordinaire");
    return make_error(error_text("lecture impossible de", path, errno));
  }
  // The check looks at the open descriptor, not at the path, so the file checked is the file read
  // even if the path is swapped meanwhile.
  if (regular_only) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return make_error("lecture refusée de " + path + " : ce n'est pas un fichier ordinaire");
    }
  }
  auto content = read_open_file(fd, path);
  if (!content) return make_error(content.error());
  return std::optional<std::string>(std::move(*content));
}

class PosixFiles final : public Files {
 public:
  // The temporary file is synced and closed before it takes the target's name, so a reader of
  // `path` finds the old content or the new, not a mixture. Renaming before the fsync could leave
  // a short file after a crash. An error from the final directory sync comes when the new content
  // is already in place.
  Status write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode,
                               const AtomicWriteHooks& hooks) override {
    const std::string directory = parent_of(path);
    // Same directory as the target, because rename() cannot cross file systems: "/etc/app.conf"
    // gives "/etc/.app.conf.tmp-XXXXXX", and mkostemp() fills in the X's.
    std::string pattern = directory + "/." + base_of(path) + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return make_error(error_text("création impossible d'un fichier temporaire pour", path, errno));
    const std::string temporary(name.data());
    // For use while `fd` is open: closing it twice could hit a descriptor another thread has just
    // been given.
    const auto abandon = [&](Error error) -> Status {
      ::close(fd);
      ::unlink(temporary.c_str());
      return error;
    };
    if (auto written = write_all(fd, bytes, temporary); !written) return abandon(make_error(written.error()));
    // mkostemp() creates the file with mode 0600; fchmod() then sets the requested bits exactly,
    // since the umask does not apply to it.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
      return abandon(make_error(error_text("droits impossibles à donner à", temporary, errno)));
    if (::fsync(fd) != 0) return abandon(make_error(error_text("synchronisation impossible de", temporary, errno)));
    if (::close(fd) != 0) {
      const int err = errno;
      ::unlink(temporary.c_str());
      return make_error(error_text("fermeture impossible de", temporary, err));
    }
    if (hooks.before_rename) {
      if (auto go_on = hooks.before_rename(temporary); !go_on) return go_on;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      const int err = errno;
      ::unlink(temporary.c_str());
      return make_error(error_text("remplacement impossible de", path, err));
    }
    return sync_directory(directory);
  }

  Result<std::optional<std::string>> read_whole_file(const std::string& path) override {
    return read_file(path, 0, false);
  }

  Result<std::optional<std::string>> read_regular_file(const std::string& path) override {
    // O_NONBLOCK: opening a FIFO put there must not wait for a writer.
    return read_file(path, O_NOFOLLOW | O_NONBLOCK, true);
  }

  // lstat() does not follow links, so a symbolic link is Other even when it leads to a directory.
  Result<FileKind> file_kind(const std::string& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return FileKind::Absent;
      return make_error(error_text("état illisible de", path, errno));
    }
    if (S_ISREG(info.st_mode)) return FileKind::Regular;
    if (S_ISDIR(info.st_mode)) return FileKind::Directory;
    return FileKind::Other;
  }

  Result<std::vector<std::string>> list_directory(const std::string& path) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return make_error(error_text("lecture impossible du dossier", path, errno));
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
  }

  // Works from the top down: "/a/b/c" tries "/a", "/a/b", then the whole path. EEXIST is accepted,
  // so levels already there, or made by another process at the same moment, do not stop it.
  Status make_directories(const std::string& path, unsigned mode) override {
    if (path.empty()) return make_error("dossier vide");
    // Starting at index 1 steps over a leading slash; once find() returns npos, substr() yields
    // the whole path for the last round.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
      const std::string prefix = path.substr(0, end);
      if (!prefix.empty() && ::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return make_error(error_text("création impossible du dossier", prefix, errno));
      if (end == std::string::npos) break;
    }
    // EEXIST is also what mkdir() reports for a plain file of that name, hence this last check.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return make_error("le chemin " + path + " n'est pas un dossier");
    return {};
  }

  Status remove_file(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return make_error(error_text("suppression impossible de", path, errno));
    return {};
  }

  Status rename_file(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return make_error(error_text("renommage impossible de", from, errno));
    return sync_directory(parent_of(to));
  }

  // RENAME_NOREPLACE makes the test and the rename one step in the kernel, so two processes cannot
  // both win `to`. False means `to` existed and `from` was left alone.
  Result<bool> rename_file_if_absent(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return false;
      return make_error(error_text("renommage impossible de", from, errno));
    }
    if (auto synced = sync_directory(parent_of(to)); !synced) return make_error(synced.error());
    return true;
  }

  Result<unsigned> file_mode(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return make_error(error_text("état illisible de", path, errno));
    // Drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes 0644.
    return static_cast<unsigned>(info.st_mode & 07777);
  }

  Result<std::string> current_executable_path() override {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return make_error(error_text("chemin illisible de", "/proc/self/exe", errno));
    // readlink() cuts a long path silently, so a result that fills the buffer is treated as
    // truncated.
    if (static_cast<size_t>(length) >= buffer.size()) return make_error("chemin de l'exécutable trop long");
    std::string path(buffer.data(), static_cast<size_t>(length));
    // The running file was replaced or removed: its old path is no place to
    // install into.
    if (path.ends_with(" (deleted)")) return make_error("l'exécutable en cours a été supprimé ou remplacé");
    return path;
  }

  // Environment values count only when they start with a slash; otherwise the next source is
  // tried. With HOME=/home/u and no XDG variable, Data gives "/home/u/.local/share". The directory
  // is not created here.
  Result<std::string> user_directory(UserDirectory which) override {
    const char* variable = which == UserDirectory::Data ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME";
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return std::string(value);
    std::string home;
    if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/') {
      home = value;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
      home = entry->pw_dir;
    }
    if (home.empty()) return make_error("dossier personnel introuvable");
    return home + (which == UserDirectory::Data ? "/.local/share" : "/.config");
  }
};

}  // namespace

std::unique_ptr<Files> make_posix_files() { return std::make_unique<PosixFiles>(); }

}  // namespace tolvek::platform
