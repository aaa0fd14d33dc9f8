#include "orvane/ndi/NdiOutput.h"

namespace orvane::ndi
{

NdiOutput::~NdiOutput()
{
  stop();
}

void NdiOutput::run(const std::string& name)
{
  mName = name;
  if (mRunning)
    return;
  mInput.open();
  mRunning = true;
}

void NdiOutput::stop()
{
  if (!mRunning)
    return;
  mInput.close();
  mRunning = false;
}

} // namespace orvane::ndi
