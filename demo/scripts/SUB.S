;; Subroutines called from the other scripts.
:TWICE
!V5=V5+2
@RETURN
