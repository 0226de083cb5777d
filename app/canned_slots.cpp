// The "high level func" tab: the three ready-made jobs (rect miller, circular miller, hole),
// chosen with three check boxes that act as one choice, each with its panel of values, launched
// by loading the job's program from the data directory like any other program; and the button
// that loads the system library into the editor.
//
// The job programs carry the panels' values as #variables at their top; the panels themselves
// only show them, the job file is loaded unchanged.
//
// Threads: GUI thread.
#include "app/tarnex_form.h"

#include "core/data_dir.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>

namespace tarnex {

void TarnexForm::setCannedCycleDefaults() {
  // The values the job files start with; the builder leaves these rows empty.
  rectMillerHeightEdit->setText("100.0");
  holeCutterDiameterEdit->setText("3.175");
  holeCutterSpaceEdit->setText("2.0");
  holeDiameterEdit->setText("5");
  // Selector 0 is the rect miller: its box starts checked, so the panels agree with it.
  rectMillerCheckBox->setChecked(true);
}

void TarnexForm::rectMiller_slot() {
  if (!rectMillerCheckBox->isChecked()) return;
  cannedSelector = 0;
  rectMillerPlane->show();
  circularMillerPlane->hide();
  holePlane->hide();
  circularMillerCheckBox->setChecked(false);
  holeCheckBox->setChecked(false);
}

void TarnexForm::circularMiller_slot() {
  if (!circularMillerCheckBox->isChecked()) return;
  cannedSelector = 1;
  circularMillerPlane->show();
  rectMillerPlane->hide();
  holePlane->hide();
  rectMillerCheckBox->setChecked(false);
  holeCheckBox->setChecked(false);
}

void TarnexForm::hole_slot() {
  if (!holeCheckBox->isChecked()) return;
  cannedSelector = 2;
  holePlane->show();
  rectMillerPlane->hide();
  circularMillerPlane->hide();
  rectMillerCheckBox->setChecked(false);
  circularMillerCheckBox->setChecked(false);
}

void TarnexForm::launchingHighLevelFunc_slot() {
  std::string job;
  switch (cannedSelector) {
    case 1:
      job = datadir::circularMillerJob();
      break;
    case 2:
      job = datadir::holeJob();
      break;
    default:
      job = datadir::rectMillerJob();
      break;
  }
  // No stored extents or time: the job's own file index and preview provide them.
  loadProgramWithExtents(QFile::decodeName(job.c_str()), nullptr, nullptr, -1.0f);
}

void TarnexForm::loadSysLib_slot() {
  loadProgramWithExtents(QFile::decodeName(datadir::systemLibraryFile().c_str()), nullptr, nullptr,
                         -1.0f);
}

}  // namespace tarnex
