;expect 34:3
G1 X1
END 1
