#RULE_MAP_OLD
;; Click maps: ":" and the map's name, its pictures, then one region per case of the block.
:PARK
GRA:MAP_PARK,MAP_PARK_LIT
*,200,200,500,450,200,200
*,700,150,1060,480,700,150
