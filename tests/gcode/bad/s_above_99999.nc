;expect 9:2
M3 S100000
