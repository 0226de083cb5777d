// The form's file bar along the top: open, save, preview, send the settings, show the settings.
#include "app/tarnex_from_base.h"

#include "app/form_controls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

namespace tarnex {

using namespace form;

void TarnexFromBase::buildFileBar() {
  gFileFrame = frame(this, "gFileFrame");
  auto* outer = new QHBoxLayout(gFileFrame);
  outer->setContentsMargins(0, 0, 0, 0);
  Frame53 = frame(gFileFrame, "Frame53");
  outer->addWidget(Frame53);
  // With the stretch taking all spare width, the buttons stay together on the left at their hinted
  // size, although their size policy would let them expand.
  outer->addStretch(1);
  auto* l = new QHBoxLayout(Frame53);
  l->setContentsMargins(0, 0, 0, 0);
  openButton = toolButton(Frame53, "openButton", "open...");
  saveButton = toolButton(Frame53, "saveButton", "save");
  previewButton = toolButton(Frame53, "previewButton", "preview");
  settingButton = toolButton(Frame53, "settingButton", "downloadsetting");
  // The only toggle in the bar: it stays down after a click, while the other four spring back.
  showSettingButton = toolButton(Frame53, "showSettingButton", "setting", true);
  setPicture(openButton, Picture::Open);
  setPicture(saveButton, Picture::Save);
  setPicture(previewButton, Picture::Preview);
  setPicture(settingButton, Picture::Download);
  setPicture(showSettingButton, Picture::Settings);
  for (QToolButton* b : {openButton, saveButton, previewButton, settingButton, showSettingButton}) {
    // Five buttons of at least 110 pixels make the bar need 550 pixels plus the spacing between
    // them.
    b->setMinimumWidth(110);
    l->addWidget(b);
  }
}

}  // namespace tarnex
