// The side of the plug-in that an editor talks to: the parameters, the editor's stored size, the
// editor-facing notifications and the calls through which the editor hands parameter edits to
// the host. Everything here runs on the main thread unless a function says otherwise.
#pragma once

#include "platform/iplug/IParam.h"
#include "platform/iplug/IPlugConstants.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace iplug
{

class IEditorDelegate
{
public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // [any-thread] Null for an index outside 0..NParams()-1.
  IParam* GetParam(int paramIdx) const;
  int NParams() const { return mNParams; }

  // The host resized the window that holds the editor.
  virtual void OnParentWindowResize(int width, int height);
  // After a parameter changed, from any source.
  virtual void OnParamChangeUI(int paramIdx, EParamSource source);
  // Fits a requested editor size in place; true when it was acceptable as it came.
  virtual bool ConstrainEditorResize(int& width, int& height) const;

  // An edit from the editor: begin a gesture, send normalised values, end it.
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx);
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx);
  // A change made by the plug-in itself (not the editor, not the host).
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);

  // [any-thread] The editor's window size in points as the framework keeps it; the pair is
  // stored and read as one word, so readers on other threads never see half an update.
  int GetEditorWidth() const;
  int GetEditorHeight() const;
  void GetEditorSize(int& width, int& height) const;
  void SetEditorSize(int width, int height);

private:
  int mNParams;
  std::unique_ptr<IParam[]> mParams;
  std::atomic<uint64_t> mEditorSize{0}; // width in the high half, height in the low half
};

} // namespace iplug
