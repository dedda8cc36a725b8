/*
 * Answers pages' questions about the application's identity and does path arithmetic for them.
 * Each factory returns a closure that owns a copy of what it was given, so the handler does not
 * depend on the caller's objects. Path commands work on the text and do not check that a file
 * exists. For resolve_directory, resolve_base_directory first picks a folder from the environment,
 * read anew at each call, and the page's sub-path is then normalised and held inside it.
 */
#include "shell/builtin_modules.h"

#include <filesystem>

#include "common/args.h"

namespace tolvek::shell {

ModuleHandler make_app_module(AppIdentity identity) {
  return [identity](std::string_view command, const Json&, const Caller&) -> std::optional<Result<Json>> {
    if (command == "version") return Result<Json>(Json(identity.version));
    if (command == "name") return Result<Json>(Json(identity.name));
    if (command == "identifier") return Result<Json>(Json(identity.identifier));
    if (command == "shell_version") return Result<Json>(Json(identity.version));
    if (command == "supports_multiple_windows") return Result<Json>(Json(true));
    // Built and run from the source tree: no installer format.
    if (command == "bundle_type") return Result<Json>(Json(nullptr));
    // App-level listeners (back button, and the like) have no source on
    // the desktop: accepted and never called.
    if (command == "register_listener" || command == "remove_listener") return Result<Json>(Json(nullptr));
    // A JSON null above is a successful answer; nullopt makes the router report the command as
    // unsupported.
    return std::nullopt;
  };
}

namespace fs = std::filesystem;

std::optional<std::string> resolve_base_directory(std::string_view directory, const DirectoryEnvironment& env) {
  const auto home = env.getenv("HOME");
  // An unset, empty or relative variable is ignored in favour of the fallback: with HOME=/home/u
  // and XDG_DATA_HOME=data the result is /home/u/.local/share. HOME is needed only for that
  // fallback, so an absolute variable works without it.
  const auto xdg = [&](const char* name, const char* fallback) -> std::optional<fs::path> {
    if (auto value = env.getenv(name); value && !value->empty() && fs::path(*value).is_absolute()) return fs::path(*value);
    if (!home || home->empty()) return std::nullopt;
    return fs::path(*home) / fallback;
  };
  // Adds the application's own folder and passes a missing base through, so callers need no check
  // of their own.
  const auto app = [&](std::optional<fs::path> base) -> std::optional<fs::path> {
    if (!base) return std::nullopt;
    return *base / env.identifier;
  };

  std::optional<fs::path> path;
  if (directory == "Home") {
    if (home && !home->empty()) path = fs::path(*home);
  } else if (directory == "Data" || directory == "LocalData") {
    path = xdg("XDG_DATA_HOME", ".local/share");
  } else if (directory == "Config") {
    path = xdg("XDG_CONFIG_HOME", ".config");
  } else if (directory == "Cache") {
    path = xdg("XDG_CACHE_HOME", ".cache");
  } else if (directory == "AppData" || directory == "AppLocalData") {
    path = app(xdg("XDG_DATA_HOME", ".local/share"));
  } else if (directory == "AppConfig") {
    path = app(xdg("XDG_CONFIG_HOME", ".config"));
  } else if (directory == "AppCache") {
    path = app(xdg("XDG_CACHE_HOME", ".cache"));
  } else if (directory == "AppLog") {
    // Logs go under the data folder: /home/u/.local/share, then the identifier, then logs.
    if (auto data = app(xdg("XDG_DATA_HOME", ".local/share"))) path = *data / "logs";
  } else if (directory == "Document") {
    // Document and Download are fixed names under HOME; the desktop's own setting for these
    // folders is not consulted.
    if (home && !home->empty()) path = fs::path(*home) / "Documents";
  } else if (directory == "Download") {
    if (home && !home->empty()) path = fs::path(*home) / "Downloads";
  } else if (directory == "Temp") {
    auto tmp = env.getenv("TMPDIR");
    path = fs::path(tmp && !tmp->empty() ? *tmp : "/tmp");
  }
  // An unknown name and a missing variable end alike, so resolve_directory gives the same error
  // for both.
  if (!path) return std::nullopt;
  // Normalising can leave a trailing separator, as in "/home/u/"; resolve_directory removes it
  // through normal.
  return path->lexically_normal().string();
}

namespace {

constexpr arg::Expected kPathList{"a sequence of paths", "liste de chemins attendue"};

Result<std::vector<std::string>> as_path_list(const Json& value, const arg::Mismatch& mismatch) {
  return arg::as_strings(value, mismatch, kPathList);
}

// Normalised without a trailing separator (except the root itself).
std::string normal(const fs::path& path) {
  // lexically_normal turns "a/b/.." into "a/", and the loop below cuts that to "a". It stops at
  // one character so that "/" survives.
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // Only an empty input gives empty text here, and it is answered as the current directory.
  return text.empty() ? "." : text;
}

}  // namespace

ModuleHandler make_path_module(DirectoryEnvironment env) {
  return [env](std::string_view command, const Json& call_args, const Caller&) -> std::optional<Result<Json>> {
    const auto args = arg::Reader::for_shell(call_args);
    if (command == "join" || command == "resolve") {
      auto paths = args.required<std::vector<std::string>>("paths", as_path_list);
      if (!paths) return Result<Json>(make_error(paths.error()));
      // join starts from an empty path and resolve from the current directory, so an empty list
      // gives "." for the first and that directory for the second. The pieces "/a", "b" and "../c"
      // join to "/a/c".
      fs::path joined;
      if (command == "resolve") {
        std::error_code error;
        joined = fs::current_path(error);
        if (error) return Result<Json>(make_error("dossier courant introuvable"));
      }
      for (const auto& piece : *paths) joined /= piece;  // an absolute piece restarts the path
      return Result<Json>(Json(normal(joined)));
    }
    if (command == "resolve_directory") {
      auto directory = args.string("directory");
      if (!directory) return Result<Json>(make_error(directory.error()));
      // Two layers: the Result fails when the argument is malformed, and the optional inside it is
      // empty when the page gave no sub-path.
      auto sub = args.optional_string("path");
      if (!sub) return Result<Json>(make_error(sub.error()));
      auto base = resolve_base_directory(*directory, env);
      if (!base) return Result<Json>(make_error("dossier inconnu : " + *directory));
      fs::path result(*base);
      if (sub->has_value()) {
        // Normalising first moves any ".." that climbs out to the front, so looking at the first
        // piece is enough: "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and is
        // refused. The empty test below guards the dereference of begin.
        const fs::path rel = fs::path(**sub).lexically_normal();
        // The folder asked for, or below it: never a way out of it.
        if (rel.is_absolute() || (!rel.empty() && *rel.begin() == ".."))
          return Result<Json>(make_error("chemin hors du dossier " + *directory));
        result /= rel;
      }
      return Result<Json>(Json(normal(result)));
    }
    // Unknown commands leave before "path" is read; otherwise they would be answered with a
    // missing argument instead of as unsupported.
    if (command != "normalize" && command != "dirname" && command != "extname" && command != "basename" &&
        command != "is_absolute")
      return std::nullopt;

    auto text = args.string("path");
    if (!text) return Result<Json>(make_error(text.error()));
    const fs::path path(*text);
    if (command == "normalize") return Result<Json>(Json(normal(path)));
    if (command == "is_absolute") return Result<Json>(Json(path.is_absolute()));
    // The last piece, as a trailing separator would hide it.
    const fs::path trimmed(normal(path));
    // "/a/b/" is trimmed to "/a/b" and gives "/a"; a bare "a" has no parent and gives ".".
    if (command == "dirname") {
      const fs::path parent = trimmed.parent_path();
      return Result<Json>(Json(parent.empty() ? std::string(".") : parent.string()));
    }
    if (command == "extname") {
      // Only the last extension counts, so "a.tar.gz" gives "gz". A name such as ".profile" has
      // none and is answered with an error.
      const std::string ext = trimmed.filename().extension().string();
      if (ext.empty()) return Result<Json>(make_error("le chemin n'a pas d'extension"));
      return Result<Json>(Json(ext.substr(1)));
    }
    std::string base = trimmed.filename().string();
    auto ext = args.optional_string("ext");
    if (!ext) return Result<Json>(make_error(ext.error()));
    if (ext->has_value() && !(*ext)->empty()) {
      // The page may give the extension with or without its dot: "txt" and ".txt" both turn
      // "a.txt" into "a".
      const std::string suffix = (**ext).front() == '.' ? **ext : "." + **ext;
      // The name must be longer than the suffix, so a file called ".txt" keeps its name instead of
      // becoming empty.
      if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
        base.resize(base.size() - suffix.size());
    }
    return Result<Json>(Json(base));
  };
}

}  // namespace tolvek::shell
