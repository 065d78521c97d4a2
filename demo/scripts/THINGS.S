;; Objects at the three depths, a face, an overlay, shakes, object movements and the scroll of
;; a picture wider than the screen.
@DEL_CHAR -1
@BG #HOUSE_EVENING,0
@CHAR 0,CHR01,640,0
@OBJ_SET 0,OBJ_TREE,820,250,0
@OBJ_SET 1,OBJ_STAR,960,70,0
@OBJ_SET 2,OBJ_PETAL,700,430,0
;; Depth 1 behind the sprites, 2 (as set) in front of them, 3 above the message window.
!S200=1
!S216=3
;; The star's x, y and alpha.
@OBJ 1,960,70,200
@UPDATE 2
@SLEEP 300
;; A face beside the message window, a set of two pictures. The face is drawn with the
;; window's text, so the window is marked as shown.
!S14=1
@FACE #FACE_HINATA,1
@SLEEP 200
;; Rain between the background and what stands on it (overlay depth 1).
!S18=1
@OVR OVL_RAIN,1
@SLEEP 300
;; The star glides to the left; the petal comes in from above, growing visible.
@OBJ_MOV 1,320,240,60,0
@OBJ_IN 2,160,700,250,0
@SLEEP 100
;; Two shakes: sideways, then every way at random.
@SHAKE 0,12,40
@SLEEP 100
@SHAKE 2,8,30
@SLEEP 200
@OVR OFF,1
@FACE
!S14=0
@OBJ_DEL -1
@DEL_CHAR -1
@SLEEP 200
;; A picture wider than the screen travels past from its left edge to its right, eight pixels
;; a frame; its last view stays as the background.
@SCROLL PANORAMA,3,3
@SLEEP 300
;; The picture memory is emptied and every image made again: the background comes back from
;; its name.
@MEMCLR
@SLEEP 100
@BG BG01,1
@SLEEP 200
@RETURN
