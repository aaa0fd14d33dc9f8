// The stand-in for the user and the window of an offscreen surface: it answers popup menus, text
// entries and message boxes from a script, one answer per frame, and records what the surface
// showed, the cursors it set, the addresses it opened and the window sizes it asked for.
// [main-thread]
#pragma once

#include "platform/igraphics/IGraphicsPlatform.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace iplug::igraphics
{

class ScriptedResponder : public IGraphicsPlatform
{
public:
  enum class Finish
  {
    Enter,
    Escape,
    ClickOutside
  };

  struct SeenMenu
  {
    std::vector<std::string> items;
    std::vector<int> flags;
    IRECT anchor;
  };
  struct SeenEntry
  {
    std::string initial;
    std::string shown; // as drawn after typing (bullets for a secure entry)
    std::optional<std::string> copied;
    bool secure;
    int maxLength;
    int maxBytes;
    IRECT bounds;
  };
  struct SeenBox
  {
    std::string text;
    std::string title;
    EMsgBoxType type;
    EMsgBoxResult result;
  };

  // Menu answers: an item index, or -1 to dismiss.
  void chooseMenuItem(int index) { mMenuAnswers.push_back(index); }
  void dismissMenu() { mMenuAnswers.push_back(-1); }
  // Entry answers: keys typed (replacing the selected initial text unless append), then a finish.
  void typeText(const std::string& text, Finish finish = Finish::Enter, bool append = false)
  {
    mEntryAnswers.push_back({text, finish, append});
  }
  // Message box answers; an unscripted box gets OK, or its last button (No, Cancel).
  void answerMessageBox(EMsgBoxResult result) { mBoxAnswers.push_back(result); }

  const std::vector<SeenMenu>& menus() const { return mMenus; }
  const std::vector<SeenEntry>& entries() const { return mEntries; }
  const std::vector<SeenBox>& messageBoxes() const { return mBoxes; }
  const std::vector<ECursor>& cursors() const { return mCursors; }
  const std::vector<std::string>& openedUrls() const { return mUrls; }
  const std::vector<std::pair<int, int>>& windowSizes() const { return mWindowSizes; }

  void setCursor(ECursor cursor) override { mCursors.push_back(cursor); }
  bool openUrl(const std::string& url) override;
  EMsgBoxResult runMessageBox(IGraphics& g) override;
  void resizeWindow(int w, int h) override { mWindowSizes.emplace_back(w, h); }
  void onFrame(IGraphics& g) override;

private:
  struct EntryAnswer
  {
    std::string text;
    Finish finish;
    bool append;
  };

  std::deque<int> mMenuAnswers;
  std::deque<EntryAnswer> mEntryAnswers;
  std::deque<EMsgBoxResult> mBoxAnswers;
  std::vector<SeenMenu> mMenus;
  std::vector<SeenEntry> mEntries;
  std::vector<SeenBox> mBoxes;
  std::vector<ECursor> mCursors;
  std::vector<std::string> mUrls;
  std::vector<std::pair<int, int>> mWindowSizes;
};

} // namespace iplug::igraphics
