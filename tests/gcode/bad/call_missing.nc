;expect 24:2
M98 P100
G1 X1
