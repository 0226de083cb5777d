;expect 3:2
M120
