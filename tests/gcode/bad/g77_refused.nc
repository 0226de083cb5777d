;expect 7:3
G1 F100
G77 X5
