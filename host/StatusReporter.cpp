/*
 * Prints a terminal line for each plug-in output whose status has changed. poll() asks the plug-in
 * for the status of each output and passes it to update(). update() compares it with what mShown
 * recorded at that output's last print. A change to the kind or texts prints at once. A change in
 * dropouts alone prints only once kDropoutInterval has passed since that output's last line.
 */
#include "host/StatusReporter.h"

#include "host/PluginInstance.h"
#include "host/PrintableText.h"

namespace orvane::host
{

namespace
{

// Indexed by output number; update() only uses an index that is below mShown's size.
constexpr const char* kOutputNames[] = {"NDI", "SRT"};
// Between the main text and its detail, as the editor's status line draws them.
constexpr const char* kDetailLead = " \u00b7 ";

} // namespace

StatusReporter::StatusReporter(std::FILE* out, Clock::time_point start)
    : mOut(out)
    , mStart(start)
{
}

void StatusReporter::poll(const PluginInstance& plugin, Clock::time_point now)
{
  for (uint32_t output : {iplug::au::kOutputNdi, iplug::au::kOutputSrt})
  {
    iplug::au::OutputStatus status{};
    if (plugin.outputStatus(output, status))
      update(output, status, now);
  }
}

void StatusReporter::update(uint32_t output, const iplug::au::OutputStatus& status,
                            Clock::time_point now)
{
  if (output >= mShown.size())
    return;
  Shown& shown = mShown[output];
  const bool lineChanged = !shown.printed || shown.kind != status.kind ||
                           shown.text != status.text || shown.detail != status.detail;
  const bool dropoutsChanged = shown.dropouts != status.dropouts;
  // A dropout change inside the interval is not recorded, so a later poll still sees it and prints
  // it once the interval has passed.
  if (!lineChanged && !(dropoutsChanged && now - shown.at >= kDropoutInterval))
    return;

  // Seconds since the reporter's start, printed with one decimal.
  const double seconds = std::chrono::duration<double>(now - mStart).count();
  std::string line = kOutputNames[output];
  line += "  ";
  // The texts may quote the receiver's host as typed, which may hold any byte.
  line += printableText(status.text);
  // An empty detail, one whose first byte is NUL, leaves out the separator too.
  if (status.detail[0] != '\0')
    line += std::string(kDetailLead) + printableText(status.detail);
  if (dropoutsChanged)
    line += "  dropouts " + std::to_string(status.dropouts);
  std::fprintf(mOut, "%.1f s  %s\n", seconds, line.c_str());
  std::fflush(mOut);

  // Records what was printed and when, as the base for the next comparison and interval.
  shown = {true, status.kind, status.text, status.detail, status.dropouts, now};
}

} // namespace orvane::host
