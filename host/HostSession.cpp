#include "host/HostSession.h"

#include "host/AudioSource.h"
#include "host/EditorClient.h"
#include "host/HostParameters.h"
#include "host/OutputFile.h"
#include "host/OutputWriter.h"
#include "host/PluginInstance.h"
#include "host/PrintableText.h"
#include "host/RenderThread.h"
#include "host/StatusReporter.h"
#include "host/WavFile.h"
#include "host/WholeFile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace orvane::host
{

namespace
{

// The host's own version, which the build gives it.
constexpr const char* kHostVersion = ORVANE_HOST_VERSION;

using Clock = std::chrono::steady_clock;
constexpr auto kIdleInterval = std::chrono::milliseconds(20);
// Idle ticks before a snapshot, so that the page shows what the idle driver writes into it.
constexpr int kSnapshotTicks = 2;

} // namespace

HostSession::HostSession(const HostOptions& options, const std::atomic<bool>& interrupted)
    : mOptions(options)
    , mInterrupted(interrupted)
{
}

void HostSession::report(const std::string& message) const
{
  // A message may quote a file's name or bytes, which may hold any byte.
  std::fprintf(stderr, "orvane-host: %s\n", printableText(message).c_str());
}

int HostSession::fail(int status, const std::string& message) const
{
  report(message);
  return status;
}

int HostSession::run()
{
  if (mOptions.version)
    return printVersions();
  std::string error;
  // What the host would refuse to write into is refused before anything plays.
  if (!mOptions.listParams)
    for (const std::string* path : {&mOptions.outputPath, &mOptions.saveStatePath})
      if (!path->empty() && !OutputFile::check(*path, error))
        return fail(kExitBadInput, error);
  // A WAV file, or a stream on standard input whose start says whether it is one.
  WavFile file;
  const bool fromFile = mOptions.input == HostOptions::Input::File;
  if (fromFile && !file.open(mOptions.inputPath, error))
    return fail(kExitBadInput, error);
  // Nothing plays for --list-params or --snapshot: standard input is then not waited for.
  const bool plays = !mOptions.listParams && mOptions.snapshotPath.empty();
  // An interrupt while it waits for the stream's first audio ends the run as one during the
  // audio would, only with no audio: nothing plays, the output and the state are written.
  bool streamOpen = false;
  if (mOptions.input == HostOptions::Input::Stdin && plays)
  {
    streamOpen =
        file.openStream(STDIN_FILENO, mOptions.channels.value_or(HostOptions::kDefaultChannels),
                        mInterrupted, error);
    if (!streamOpen && !mInterrupted.load())
      return fail(kExitBadInput, error);
  }
  const uint32_t sampleRate = mOptions.sampleRate.value_or(
      file.isWav() ? file.sampleRate() : HostOptions::kDefaultSampleRate);
  const uint32_t channels =
      mOptions.channels.value_or(file.isWav() ? file.channels() : HostOptions::kDefaultChannels);
  if (mOptions.loop && file.frames() == 0)
    return fail(kExitBadInput, "--loop needs a file with audio in it");

  PluginInstance plugin;
  if (!plugin.load(mOptions.bundlePath, error) ||
      !plugin.setStreamFormat(sampleRate, channels, error) ||
      !plugin.setMaximumFramesPerSlice(mOptions.blockFrames, error))
    return fail(kExitPluginFailed, error);

  AudioSource source(channels, mOptions.blockFrames);
  switch (mOptions.input)
  {
  case HostOptions::Input::Tone:
    source.useTone(sampleRate);
    break;
  case HostOptions::Input::File:
    source.useFile(std::move(file), mOptions.loop);
    break;
  case HostOptions::Input::Stdin:
    if (streamOpen)
      source.useStream(STDIN_FILENO, std::move(file));
    break;
  }
  std::unique_ptr<OutputWriter> writer;
  if (!mOptions.outputPath.empty() && !mOptions.listParams)
    writer = std::make_unique<OutputWriter>(channels, mOptions.blockFrames);
  RenderThread::Setup setup{&plugin,    &source,         writer ? &writer->ring() : nullptr,
                            sampleRate, channels,        mOptions.blockFrames,
                            {},         mOptions.offline};
  if (mOptions.durationSeconds)
    setup.totalFrames = uint64_t(std::llround(*mOptions.durationSeconds * sampleRate));
  RenderThread render(setup);
  if (!plugin.setRenderCallback(&RenderThread::supplyInput, &render, error) ||
      (mOptions.offline && !plugin.setOfflineRender(true, error)))
    return fail(kExitPluginFailed, error);

  if (!mOptions.statePath.empty())
  {
    std::vector<uint8_t> state;
    if (!WholeFile::read(mOptions.statePath, state, error, PluginInstance::kMaxStateBytes))
      return fail(kExitBadInput, "cannot use the state file: " + error);
    if (!plugin.setState(state, error))
      return fail(kExitBadInput, "the state file " + mOptions.statePath + " " + error);
  }

  HostParameters parameters;
  if (!parameters.load(plugin, error))
    return fail(kExitPluginFailed, error);
  for (const HostOptions::ParamAssignment& param : mOptions.params)
    if (!parameters.apply(plugin, param.name, param.value, error))
      return fail(kExitBadInput, "--param " + param.name + "=" + param.value + ": " + error);

  // The SRT texts come last, so they override both the state and --param (a host text's port
  // and latency included).
  const struct
  {
    const std::optional<std::string>& text;
    uint32_t field;
    const char* option;
  } texts[] = {
      {mOptions.srtHost, iplug::au::kEditorTextSrtHost, "--srt-host"},
      {mOptions.srtStreamId, iplug::au::kEditorTextSrtStreamId, "--srt-stream-id"},
      {mOptions.srtPassphrase, iplug::au::kEditorTextSrtPassphrase, "--srt-passphrase-file"}};
  for (const auto& entry : texts)
    if (entry.text && !plugin.setEditorText(entry.field, *entry.text, error))
      return fail(kExitPluginFailed, std::string(entry.option) + ": " + error);

  if (mOptions.listParams)
  {
    if (!parameters.print(plugin, stdout, error))
      return fail(kExitPluginFailed, error);
    return std::fflush(stdout) == 0 ? kExitOk : kExitWriteFailed;
  }

  if (writer && !writer->start(mOptions.outputPath, sampleRate, error))
    return fail(kExitWriteFailed, error);
  if (!plugin.initialize(error))
    return fail(kExitPluginFailed, error);

  if (!mOptions.snapshotPath.empty())
    return snapshot(plugin);
  // A file for the state is begun now, in its folder as it is now: renamed during the run, the
  // folder still gets it. Standard output, a FIFO or a device is opened when the state is due.
  OutputFile stateFile;
  if (!mOptions.saveStatePath.empty() && !OutputFile::streams(mOptions.saveStatePath) &&
      !stateFile.open(mOptions.saveStatePath, error, OutputFile::Access::Owner))
    return fail(kExitWriteFailed, error);
  std::unique_ptr<EditorClient> editor;
  if (mOptions.editor)
  {
    plugin.idle();
    editor =
        EditorClient::open(plugin.library(), plugin.instance(), EditorClient::Kind::Window, error);
    if (!editor)
      return fail(kExitPluginFailed, "--editor: " + error);
  }

  // Interrupted before anything played (while the plug-in was set up): nothing plays.
  if (!mInterrupted.load())
  {
    source.start();
    render.start();
  }
  Clock::time_point nextIdle = Clock::now();
  std::optional<StatusReporter> reporter;
  if (mOptions.status)
    reporter.emplace(stderr, nextIdle);
  while (!mInterrupted.load() && !render.finished() && !(writer && writer->failed()))
  {
    plugin.idle();
    if (reporter)
      reporter->poll(plugin, Clock::now());
    nextIdle = std::max(nextIdle + kIdleInterval, Clock::now());
    if (editor)
    {
      // Rounded up: returning early would cost a wake-up of its own to sleep out the rest.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextIdle - Clock::now());
      if (!editor->pump(int(std::max<int64_t>(0, wait.count()))))
      {
        editor.reset();
        report("the editor window was closed; the audio keeps running until the end or an "
               "interrupt");
      }
    }
    std::this_thread::sleep_until(nextIdle);
  }
  editor.reset();
  render.stop();
  source.stop();

  int status = kExitOk;
  if (render.renderStatus() != iplug::au::kNoErr)
    status = fail(kExitPluginFailed, "the plug-in failed to render (status " +
                                         std::to_string(render.renderStatus()) + ")");
  if (source.failed())
    status = std::max(status, fail(kExitBadInput, source.problem()));
  else if (!source.problem().empty())
    report(source.problem());
  if (source.underruns() > 0)
    report(std::to_string(source.underruns()) + " input underruns (" +
           (fromFile ? mOptions.inputPath : std::string("standard input")) +
           " ran dry; silence was played)");
  if (render.droppedBlocks() > 0)
    report(std::to_string(render.droppedBlocks()) +
           " output blocks were dropped (the output file could not keep up)");
  if (writer)
  {
    if (!writer->finish(error))
      status = std::max(status, fail(kExitWriteFailed, error));
    else if (writer->full())
      report((mOptions.outputPath == OutputFile::kStandardOutput ? std::string("standard output")
                                                                 : mOptions.outputPath) +
             " reached the WAV size limit; later audio is missing");
  }

  plugin.uninitialize();
  if (!mOptions.saveStatePath.empty())
  {
    std::vector<uint8_t> state;
    if (!plugin.classInfo(state, error))
      status = std::max(status, fail(kExitPluginFailed, error));
    // The state holds the SRT passphrase: it is for its owner's eyes only.
    else if (!(stateFile.isOpen()
                   ? stateFile.write(state.data(), state.size(), error) && stateFile.commit(error)
                   : OutputFile::writeWhole(mOptions.saveStatePath, state.data(), state.size(),
                                            error, OutputFile::Access::Owner)))
      status = std::max(status, fail(kExitWriteFailed, error));
  }
  plugin.close();
  return status;
}

int HostSession::printVersions() const
{
  std::string error;
  std::string pluginVersion;
  PluginInstance plugin;
  if (!plugin.load(mOptions.bundlePath, error) || !plugin.version(pluginVersion, error))
    return fail(kExitBadInput, error);
  std::printf("orvane-host %s\nOrvane %s\n", kHostVersion, pluginVersion.c_str());
  return std::fflush(stdout) == 0 ? kExitOk : kExitWriteFailed;
}

int HostSession::snapshot(PluginInstance& plugin) const
{
  std::string error;
  plugin.idle();
  std::unique_ptr<EditorClient> editor =
      EditorClient::open(plugin.library(), plugin.instance(), EditorClient::Kind::Offscreen, error);
  if (!editor)
    return fail(kExitPluginFailed, "--snapshot: " + error);
  for (int tick = 0; tick < kSnapshotTicks; ++tick)
  {
    plugin.idle();
    editor->pump(0);
  }
  const bool written = editor->writeSnapshot(mOptions.snapshotPath);
  editor.reset();
  plugin.uninitialize();
  plugin.close();
  return written ? kExitOk : fail(kExitWriteFailed, "cannot write " + mOptions.snapshotPath);
}

} // namespace orvane::host
