(LinuxCNC-style subprogram)
O100
  G1 Z-1 F200
  G1 X10
  G0 Z5
M99
G21 G90
G0 X0 Y0 Z5
M98 P100
G0 X20
M98 P100
(after the calls)
M0
M2
