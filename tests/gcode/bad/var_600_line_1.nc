#600=1 ;expect 31:1
