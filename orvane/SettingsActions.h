// The settings menu's callbacks as the editor page binds them: the sizes and accents go to the
// plug-in, the update items to the page's update pill, the vendor item to the surface's browser
// call. [main-thread]
#pragma once

#include "orvane/Orvane.h"
#include "orvane/panel/NdiSite.h"
#include "orvane/panel/SettingsMenuControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IPopupMenu.h"
#include "telmarro/controls/UpdatePillControl.h"

namespace orvane
{

// The pill must live as long as the menu that holds these; both go with the page.
inline SettingsMenuControl::Actions settingsActions(Orvane& plug,
                                                    telmarro::controls::UpdatePillControl& pill)
{
  SettingsMenuControl::Actions actions;
  actions.getScale = [&plug]
  {
    return plug.editorScale();
  };
  actions.setScale = [&plug](float scale)
  {
    plug.applyEditorScale(scale);
  };
  actions.getColour = [&plug]
  {
    return plug.accentIndex();
  };
  actions.setColour = [&plug](int index)
  {
    plug.setAccentIndex(index);
  };
  actions.addUpdateItems = [&pill](iplug::igraphics::IPopupMenu& menu)
  {
    pill.addMenuItems(menu);
  };
  actions.updateChosen = [&pill](int index)
  {
    pill.chooseMenuItem(index);
  };
  actions.openNdiSite = [&plug]
  {
    if (iplug::igraphics::IGraphics* g = plug.GetUI())
      g->OpenURL(stream_panel::kNdiSiteUrl, nullptr, nullptr, nullptr);
  };
  return actions;
}

} // namespace orvane
