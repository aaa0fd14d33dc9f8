/*
 * Tests how the runtime library is found and loaded, and the text shown when loading fails. Each
 * case builds a throwaway bundle in the plug-in's layout and runs the probe host in a child
 * process, so every load starts in a fresh process. The probe prints "key=value" lines, and
 * runProbe collects them into a map. The tests then check fields such as table, version, error and
 * the counters loads, cpuChecks and initializations. The NDI_RUNTIME_FAIL value each case sets is
 * paired with the failure text it expects.
 */
#include "orvane/ndi/Runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane::ndi
{
namespace
{

namespace fs = std::filesystem;

// The exact text the probe's "version" field must show after a successful load with
// RuntimeFile::kStandIn.
constexpr char kStandInVersion[] = "NDI stand-in runtime 6.3 (Orvane test build)";

// status is the child's exit code, or -1 when the pipe could not be made or the child did not exit
// normally; fields keeps the last value seen for each key; output keeps the raw text for assertion
// messages.
struct ProbeRun
{
  int status = -1;
  std::map<std::string, std::string> fields;
  std::string output;
};

// Runs the probe host in `cwd` with `env` added, and reads its "key=value" lines.
ProbeRun runProbe(const std::vector<std::string>& args, const fs::path& cwd,
                  const std::map<std::string, std::string>& env)
{
  int pipeEnds[2];
  // A failed pipe returns a default ProbeRun, whose status of -1 fails every ASSERT_EQ(run.status,
  // 0).
  if (pipe(pipeEnds) != 0)
    return {};
  const pid_t child = fork();
  if (child == 0)
  {
    // In the child, stdout becomes the pipe's write end and both original ends are closed. The
    // parent's read then reaches end of file as soon as the child exits.
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    // Cleared before the case's own variables are applied, so a value inherited from the test
    // runner never reaches a case that sets none.
    unsetenv("NDI_RUNTIME_FAIL");
    for (const auto& [name, value] : env)
      setenv(name.c_str(), value.c_str(), 1);
    // Runs after setenv and before execv, so relative module paths and LD_LIBRARY_PATH resolve
    // against cwd. Exit code 126 marks a failed chdir and 127 a failed execv; both fail the status
    // == 0 assertion.
    if (chdir(cwd.c_str()) != 0)
      _exit(126);
    std::vector<char*> argv;
    std::string host = NDI_LOADER_PROBE_HOST;
    argv.push_back(host.data());
    // execv takes mutable char pointers, so the arguments are copied into strings that stay alive
    // until the exec.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(host.c_str(), argv.data());
    _exit(127);
  }
  // The parent must close its own write end, or read would never return 0 and the loop would
  // block.
  close(pipeEnds[1]);
  ProbeRun run;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal yields -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  // Splits the output into lines. For "table=0\nversion=\n" this gives table "0" and version "". A
  // final line without a newline still counts, because find's npos is clamped to size(). Lines
  // without '=' are skipped, and only the first '=' splits, so "error=a=b" maps error to "a=b".
  size_t begin = 0;
  while (begin < run.output.size())
  {
    const size_t end = std::min(run.output.find('\n', begin), run.output.size());
    const std::string line = run.output.substr(begin, end - begin);
    const size_t eq = line.find('=');
    if (eq != std::string::npos)
      run.fields[line.substr(0, eq)] = line.substr(eq + 1);
    begin = end + 1;
  }
  return run;
}

// Chooses what the bundle places at Contents/Frameworks/libndi.dylib: nothing, a copy of one of
// two build-provided libraries, or a plain text file.
enum class RuntimeFile
{
  kNone,
  kStandIn,
  kWrongVersion,
  kNotALibrary,
};

// A bundle laid out as the plug-in's: Contents/MacOS/Orvane (the probe module) and, unless left
// out, Contents/Frameworks/libndi.dylib.
class Bundle
{
public:
  // The root is named by pid and label, so concurrent test processes never share a directory.
  // Labels must differ between bundles that are alive at the same time in one process.
  Bundle(const std::string& label, RuntimeFile file)
      : mRoot(fs::temp_directory_path() /
              ("orvane-ndi-loader-" + std::to_string(getpid()) + "-" + label))
  {
    // Clears anything left under the same name, since copy_file throws when its target already
    // exists.
    fs::remove_all(mRoot);
    fs::create_directories(mRoot / "Contents/MacOS");
    fs::create_directories(mRoot / "Contents/Frameworks");
    fs::copy_file(NDI_LOADER_PROBE_MODULE, module());
    switch (file)
    {
    case RuntimeFile::kNone:
      break;
    case RuntimeFile::kStandIn:
      fs::copy_file(NDI_STAND_IN_RUNTIME, runtime());
      break;
    case RuntimeFile::kWrongVersion:
      fs::copy_file(NDI_WRONG_RUNTIME, runtime());
      break;
    case RuntimeFile::kNotALibrary:
      // Text with a library's name, which the dynamic loader cannot open.
      std::ofstream(runtime()) << "not a library\n";
      break;
    }
  }
  // Copies would delete the same directory twice.
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;
  // The tree is removed on destruction, so a Bundle must outlive the runProbe call that uses it.
  ~Bundle() { fs::remove_all(mRoot); }

  fs::path root() const { return mRoot; }
  fs::path module() const { return mRoot / "Contents/MacOS/Orvane"; }
  fs::path runtime() const { return mRoot / "Contents/Frameworks/libndi.dylib"; }

private:
  fs::path mRoot;
};

// Each failure of the load, in its own process and bundle, and the text the user sees for it.
TEST(RuntimeLoaderTest, EveryFailureHasItsText)
{
  struct Case
  {
    const char* label;
    RuntimeFile file;
    const char* fail;
    // For the two cases whose text varies, the loader's own message is wrapped in the step 4 text.
    const char* error; // null: the dynamic loader's message in the step 4 text
  };
  const Case cases[] = {
      {"missing", RuntimeFile::kNone, "", nullptr},
      {"garbage", RuntimeFile::kNotALibrary, "", nullptr},
      {"wrong-version", RuntimeFile::kWrongVersion, "",
       "The NDI runtime inside Orvane is not the version it was built for. Reinstall Orvane."},
      {"no-table", RuntimeFile::kStandIn, "load",
       "The NDI runtime inside Orvane did not start. Reinstall Orvane."},
      {"cpu", RuntimeFile::kStandIn, "cpu,initialize",
       "This computer's processor is not one NDI supports."},
      {"initialize", RuntimeFile::kStandIn, "initialize", "NDI could not start on this computer."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    const Bundle bundle(c.label, c.file);
    // The module is given by its absolute path and the child runs in "/".
    const ProbeRun run =
        runProbe({bundle.module().string(), "--runtime", bundle.runtime().string()}, "/",
                 {{"NDI_RUNTIME_FAIL", c.fail}});
    // A failed load still ends the host with status 0; the failure shows only in the fields, and
    // at() throws when a field is absent.
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.fields.at("table"), "0");
    EXPECT_EQ(run.fields.at("version"), "");
    const std::string error = run.fields.at("error");
    if (c.error != nullptr)
    {
      EXPECT_EQ(error, c.error);
      continue;
    }
    const std::string opening = "The NDI runtime inside Orvane could not be loaded (";
    const std::string closing = "). Reinstall Orvane.";
    // The inner message varies by platform, so only the fixed opening and closing are compared.
    // The size check makes sure something sits between them.
    ASSERT_GT(error.size(), opening.size() + closing.size()) << error;
    EXPECT_EQ(error.substr(0, opening.size()), opening);
    EXPECT_EQ(error.substr(error.size() - closing.size()), closing);
    // Expects the path as the module's directory joined with "../Frameworks/libndi.dylib", left
    // unnormalised.
    EXPECT_NE(error.find((bundle.root() / "Contents/MacOS/../Frameworks/libndi.dylib").string()),
              std::string::npos)
        << error;
  }
}

// A processor the runtime refuses ends the load before the runtime is started.
TEST(RuntimeLoaderTest, RefusedProcessorIsNotInitialized)
{
  const Bundle bundle("refused", RuntimeFile::kStandIn);
  const ProbeRun run = runProbe({bundle.module().string(), "--runtime", bundle.runtime().string()},
                                "/", {{"NDI_RUNTIME_FAIL", "cpu"}});
  ASSERT_EQ(run.status, 0) << run.output;
  // The processor check ran exactly once and no initialization followed it.
  EXPECT_EQ(run.fields.at("cpuChecks"), "1");
  EXPECT_EQ(run.fields.at("initializations"), "0");
}

// The runtime beside the plug-in is found however the host named the plug-in when it opened it,
// also after the host has moved to another directory.
TEST(RuntimeLoaderTest, FindsTheRuntimeWhateverPathTheHostUsed)
{
  struct Case
  {
    const char* label;
    bool relativeModule;
    bool searchPath; // the module's bare name, found through a relative library path
  };
  const Case cases[] = {
      {"absolute", false, false},
      {"relative", true, false},
      {"bare-name", false, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    const Bundle bundle(c.label, RuntimeFile::kStandIn);
    std::string module = bundle.module().string();
    std::map<std::string, std::string> env;
    // Three spellings of the module: absolute, relative to the bundle root, or a bare name that
    // the loader finds through LD_LIBRARY_PATH.
    if (c.relativeModule)
      module = "Contents/MacOS/Orvane";
    if (c.searchPath)
    {
      module = "Orvane";
      env["LD_LIBRARY_PATH"] = "Contents/MacOS";
    }
    // The child starts in the bundle root so the relative names resolve. "--chdir /" makes the
    // runtime lookup happen after the host has left that directory.
    const ProbeRun run = runProbe({module, "--chdir", "/", "--runtime", bundle.runtime().string()},
                                  bundle.root(), env);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.fields.at("error"), "");
    EXPECT_EQ(run.fields.at("table"), "1");
    EXPECT_EQ(run.fields.at("version"), kStandInVersion);
    // A single load and a single initialization, whichever path was used.
    EXPECT_EQ(run.fields.at("loads"), "1");
    EXPECT_EQ(run.fields.at("initializations"), "1");
  }
}

TEST(RuntimeLoaderTest, OpenFailureTextWithAndWithoutTheLoadersMessage)
{
  // The loader's message is wrapped in parentheses; with null, the parentheses are dropped and the
  // sentence closes straight after "loaded".
  EXPECT_EQ(openFailureText("libndi.dylib: cannot open shared object file"),
            "The NDI runtime inside Orvane could not be loaded (libndi.dylib: cannot open shared "
            "object file). Reinstall Orvane.");
  EXPECT_EQ(openFailureText(nullptr),
            "The NDI runtime inside Orvane could not be loaded. Reinstall Orvane.");
}

} // namespace
} // namespace orvane::ndi
