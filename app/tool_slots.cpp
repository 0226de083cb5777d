// Tool setting in the window: the "TO Knife" button, the step of the sequence that the paint
// timer performs every 40 ms, and the shift of every stored Z reference. The sequence and its
// arithmetic are in machine/tool_setting.h; this side asks the questions, sends what a step asks
// for and shows the outcome.
#include "app/tarnex_form.h"

#include "app/prompter.h"
#include "core/run_state.h"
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
  // "Cancel" (also Enter and Escape) leaves the Z zero and every reference as they are.
  const int answer = prompter().ask(this, formText("linux Tarnex"), formText(kTouchOffQuestion),
                                    {formText("Yes"), formText("No"), formText("Cancel")}, /*safeButton=*/2);
  if (answer != 0 && answer != 1) return;
  const bool shift = answer == 0;
  const TouchOff t = touchOffWithoutGauge(machineFrame(), shift);
  if (t.shiftZ) shiftZOffsets(*t.shiftZ);
  setWorkZeroZ(t.workOffsetZ);
}

void TarnexForm::setWorkZeroZ(std::int32_t z) {
  const std::int32_t before = workOffset[2];
  const std::int32_t offset[3] = {workOffset[0], workOffset[1], z};
  const bool axes[3] = {false, false, true};
  commitWorkZero(offset, axes);
  // A shift of every reference has said so already; a change of this system alone says it here.
  if (workOffset[2] == before) return;
  const std::uint32_t spm = runTrack.settings.stepPulse[2];
  const double moved = spm ? static_cast<double>(static_cast<std::int64_t>(workOffset[2]) - before) / spm : 0.0;
  parseResultList->addItem(QString::asprintf("Z work offset of G%d moved by %+.3f mm", 54 + selectedWorkSystem.load(), moved));
}

void TarnexForm::toolSettingStep(std::uint16_t status) {
  if (!toolSetting.running()) return;
  const std::int32_t probeZ = toolSetting.needsProbePosition() ? readProbePosition() : 0;
  const ToolSetTick t = toolSetting.tick(status, machineFrame(), runTrack.settings, probeZ);
  sendToolSetCommands(t.commands);
  if (t.shiftZ) shiftZOffsets(*t.shiftZ);
  if (t.workOffsetZ) setWorkZeroZ(*t.workOffsetZ);
  if (t.graHeight) {
    previewTrack.settings.graHeight = *t.graHeight;
    runTrack.settings.graHeight = *t.graHeight;
    graHeightEdit->setText(QString::fromStdString(millimetreText(*t.graHeight)));
    saveCoordinates();
  }
  for (const std::string& row : t.rows) parseResultList->addItem(formText(row.c_str()));
}

void TarnexForm::shiftZOffsets(int dz) {
  const ZShift z = shiftStoredZ(dz, resumePoint, runTrack.settings);
  for (int k = 0; k < kBreakSlotCount; ++k) showBreakSummary(k);
  // The moved entries are committed at full precision and shown; the save keeps them.
  MachineSettings s = runTrack.settings;
  for (int k = 0; k < kWorkSystemCount; ++k) {
    s.workOffsets[k][2] = z.workOffsetZ[k];
    workOffsetEdits[k][2]->setText(QString::asprintf("%.3f", static_cast<double>(z.workOffsetZ[k])));
  }
  storeCoordinateSettings(s);
  saveCoordinates();
  parseResultList->addItem(QString::fromStdString(zShiftRow(dz, s.stepPulse[2], z.breakSlots)));
}

}  // namespace tarnex
