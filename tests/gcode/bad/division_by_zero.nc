#1=5/0 ;expect 32:1
