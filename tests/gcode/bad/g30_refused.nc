;expect 7:3
G0 Z5
G30 Z-6
