// libFuzzer target: arbitrary bytes as the position file at start-up. The first byte chooses
// the answer to the abnormal-end question. Whatever the file held, the start-up must end with
// the journal rewritten: first line 0 and exactly the frame it loaded, reading back the same.
#include "core/data_dir.h"
#include "core/host.h"
#include "machine/position_file.h"
#include "motion/value_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class AnsweringHost : public tarnex::QuietHost {
 public:
  bool ask(const std::string&) override { return answer; }
  bool answer = false;
};

AnsweringHost answeringHost;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarnex::fuzz::setUpDataDirectory(false);
  tarnex::setHost(&answeringHost);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnex;
  answeringHost.answer = size > 0 && (data[0] & 1) != 0;
  const std::string path = datadir::positionFile();
  fuzz::writeFile(path, data, size);
  MachineFrame frame;
  if (!loadPositionFileAtStartup(frame)) std::abort();  // a regular, readable file is rewritten
  std::string text;
  if (!valuefile::readWhole(path, text) || text != formatPositionFile(0, frame)) {
    std::fprintf(stderr, "the journal was not rewritten with the frame it loaded\n");
    std::abort();
  }
  MachineFrame back;
  std::int32_t first = -1;
  auto four = [](std::int32_t* v) { return valuefile::Group{&v[0], &v[1], &v[2], &v[3]}; };
  if (valuefile::parse(text, {{&first}, four(back.workOffset), four(back.machineZero), four(back.position)}) !=
          kPositionFileLines ||
      first != 0 || !(back == frame)) {
    std::abort();
  }
  return 0;
}
