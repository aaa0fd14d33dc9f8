// A runtime library of another interface version: it lacks the version 6 load entry.
extern "C" __attribute__((visibility("default"))) const void* NDIlib_v5_load(void)
{
  return nullptr;
}
