;expect 7:3
G0 Z5
G43.1 Z-3
