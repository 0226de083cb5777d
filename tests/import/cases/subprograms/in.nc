(LinuxCNC-style subprogram)
o100 sub
  G1 Z-1 F200
  G1 X10
  G0 Z5
o100 endsub
G21 G90
G0 X0 Y0 Z5
o100 call
G0 X20
o100 call
M98 P100 L2
N900 (after the calls)
M60
M2
