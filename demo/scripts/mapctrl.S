#RULE_ETC
;; The pick screens of the demo: ":" and the screen's name, "MODE:" and the screen (0 the
;; heroine select screen, 1 the town map, 2 the resort map), then for a map one location a line:
;; number, icon, group (1-4) and the script called when it is picked. Location n is on the map
;; while V(800 + n) is not 0.
:CHOOSE
MODE:0
:TOWN
MODE:1
1,1,1,PICK:STATION
2,5,1,PICK:BAKERY
3,2,2,PICK:LIBRARY
4,3,3,PICK:HARBOUR
5,7,4,PICK:SHRINE
