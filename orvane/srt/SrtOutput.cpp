#include "orvane/srt/SrtOutput.h"

namespace orvane::srt
{

SrtOutput::~SrtOutput()
{
  stop();
}

void SrtOutput::run()
{
  if (mRunning)
    return;
  mInput.open();
  mRunning = true;
}

void SrtOutput::stop()
{
  if (!mRunning)
    return;
  mInput.close();
  mRunning = false;
}

} // namespace orvane::srt
