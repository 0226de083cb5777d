;expect 2:3
G1 X1
G250 X1
