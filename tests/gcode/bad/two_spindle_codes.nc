;expect 11:2
M3 M4
