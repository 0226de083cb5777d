// Tool setting in the window: the "TO Knife" button, the step of the sequence that the paint
// timer performs every 40 ms, and the shift of every stored Z reference. The sequence and its
// arithmetic are in machine/tool_setting.h; this side asks the questions, sends what a step asks
// for and shows the outcome.
#include "app/tarnex_form.h"

#include "app/prompter.h"
#include "device/motion_device.h"
#include "machine/break_file.h"
#include "machine/machine_frame.h"
#include "motion/track_list.h"

#include <QLineEdit>
#include <QListWidget>

namespace tarnex {

void TarnexForm::toKnife_slot() {
  if (runTrack.settings.graSignalValid) {
    if (limitAlarmRefuses() || isBusy()) return;
    parseResultList->clear();
    // Both methods move the machine, so Enter and Escape choose a third answer that starts
    // nothing; a box closed without a choice starts nothing either.
    const int method = prompter().ask(
        this, formText("linux Tarnex"), formText(kToolSetMethodQuestion),
        {formText(kToolSetOnceButton), formText(kToolSetTwiceButton), formText("Cancel")},
        /*safeButton=*/2);
    if (method != 0 && method != 1) return;
    const std::string row = toolSetting.begin(method == 1, position[2]);
    parseResultList->addItem(formText(row.c_str()));
    return;
  }
  const bool shift = prompter().ask(this, formText("linux Tarnex"), formText(kTouchOffQuestion),
                                    {formText("Yes"), formText("No")}) == 0;
  const TouchOff t = touchOffWithoutGauge(machineFrame(), shift);
  if (t.shiftZ) shiftZOffsets(*t.shiftZ);
  workOffset[2] = t.workOffsetZ;
}

void TarnexForm::toolSettingStep(std::uint16_t status) {
  if (!toolSetting.running()) return;
  const std::int32_t probeZ = toolSetting.needsProbePosition() ? readProbePosition() : 0;
  const ToolSetTick t = toolSetting.tick(status, machineFrame(), runTrack.settings, probeZ);
  sendToolSetCommands(t.commands);
  if (t.shiftZ) shiftZOffsets(*t.shiftZ);
  if (t.workOffsetZ) workOffset[2] = *t.workOffsetZ;
  if (t.graHeight) {
    previewTrack.settings.graHeight = *t.graHeight;
    runTrack.settings.graHeight = *t.graHeight;
    graHeightEdit->setText(QString::fromStdString(millimetreText(*t.graHeight)));
    saveCoordinates();
  }
  for (const std::string& row : t.rows) parseResultList->addItem(formText(row.c_str()));
}

void TarnexForm::shiftZOffsets(int dz) {
  const std::vector<std::string> z = shiftStoredZ(dz, resumePoint, runTrack.settings);
  for (int k = 0; k < kBreakSlotCount; ++k) showBreakSummary(k);
  for (int k = 0; k < kWorkSystemCount && k < static_cast<int>(z.size()); ++k)
    workOffsetEdits[k][2]->setText(QString::fromStdString(z[k]));
  saveCoordinates();
}

}  // namespace tarnex
