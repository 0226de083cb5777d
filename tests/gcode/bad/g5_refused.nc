;expect 7:2
G5 X1
