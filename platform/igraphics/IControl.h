// The base of every control on the drawing surface: its drawing and target rectangles, its value
// (normalised 0..1) and optional parameter binding, visibility, mouse handling and dirty flag.
// The surface owns attached controls. Everything here is [main-thread].
#pragma once

#include "platform/igraphics/IGraphicsStructs.h"

#include <array>
#include <cstddef>
#include <vector>

namespace iplug
{
class IParam;
}

namespace iplug::igraphics
{

class IGraphics;
class IGEditorDelegate;
class IPopupMenu;

class IControl
{
public:
  static constexpr int kDefaultTextEntryLength = 255;

  IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr);
  virtual ~IControl();
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // By default a double click on a bound control resets it to the parameter's default.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  // The surface dropped this control's mouse capture without a release: the window lost the
  // pointer, a message box took the press, or every control is being removed.
  virtual void OnMouseCaptureLost() {}
  virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx);
  // str is null when the entry was cancelled.
  virtual void OnTextEntryCompletion(const char* str, int valIdx);
  virtual void OnResize() {}
  virtual void OnInit() {}
  virtual void OnAttached() {}

  virtual void Draw(IGraphics& g) = 0;
  virtual bool IsDirty() { return mDirty; }
  // Marks the control for redrawing; with triggerAction the value goes to the bound parameter
  // (all values for kNoValIdx) and the action function runs.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  void SetClean() { mDirty = false; }
  bool DirtyFlag() const { return mDirty; }
  // Where the drawing changed, asked right after IsDirty() said it did: writes up to
  // kMaxChangedParts rectangles inside the drawing rectangle and returns how many; none, the
  // default, stands for the whole drawing rectangle.
  static constexpr size_t kMaxChangedParts = 4;
  using ChangedParts = std::array<IRECT, kMaxChangedParts>;
  virtual size_t ChangedArea(ChangedParts&) const { return 0; }
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

  virtual void SetText(const IText& text) { mText = text; }
  const IText& GetText() const { return mText; }

  // Values are normalised and clamped to 0..1.
  void SetValue(double value, int valIdx = 0);
  double GetValue(int valIdx = 0) const;
  int NVals() const { return static_cast<int>(mVals.size()); }
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  virtual void SetValueToDefault(int valIdx = kNoValIdx);
  int GetParamIdx(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The bound parameter through the surface's delegate; null when unbound or detached.
  const IParam* GetParam(int valIdx = 0) const;

  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  void SetTargetAndDrawRECTs(const IRECT& r)
  {
    mRECT = r;
    mTargetRECT = r;
  }

  virtual void Hide(bool hide);
  bool IsHidden() const { return mHide; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  void SetMouseIsOver(bool over) { mMouseIsOver = over; }
  void SetTextEntryLength(int length) { mTextEntryLength = length; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  // A further limit in UTF-8 bytes for what an entry may hold (0: none).
  void SetTextEntryMaxBytes(int bytes) { mTextEntryMaxBytes = bytes; }
  int GetTextEntryMaxBytes() const { return mTextEntryMaxBytes; }
  const IBlend& GetBlend() const { return mBlend; }
  void SetBlend(const IBlend& blend) { mBlend = blend; }
  void SetActionFunction(IActionFunction action) { mActionFunc = std::move(action); }
  int GetTag() const { return mTag; }
  const char* GetGroup() const { return mGroup.c_str(); }

  IGraphics* GetUI() const { return mGraphics; }
  IGEditorDelegate* GetDelegate() const;
  // Called by the surface when it takes the control over.
  void Attach(IGraphics& graphics, int tag, const char* group);

protected:
  struct ParamVal
  {
    int idx;
    double value;
  };

  IRECT mRECT;
  IRECT mTargetRECT;
  IText mText;
  IBlend mBlend;
  bool mDirty = true;
  bool mHide = false;
  bool mIgnoreMouse = false;
  bool mMouseIsOver = false;
  int mTextEntryLength = kDefaultTextEntryLength;
  int mTextEntryMaxBytes = 0;

private:
  std::vector<ParamVal> mVals;
  IActionFunction mActionFunc;
  IGraphics* mGraphics = nullptr;
  int mTag = kNoTag;
  std::string mGroup;
};

} // namespace iplug::igraphics
