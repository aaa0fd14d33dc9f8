#include "platform/igraphics/IGEditorDelegate.h"

namespace iplug::igraphics
{

IGEditorDelegate::IGEditorDelegate(int nParams)
    : IEditorDelegate(nParams)
{
}

IGEditorDelegate::~IGEditorDelegate() = default;

void* IGEditorDelegate::OpenWindow(void*)
{
  return nullptr;
}

void IGEditorDelegate::CloseWindow() {}

} // namespace iplug::igraphics
