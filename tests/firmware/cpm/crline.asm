; CRLINE.COM: a progress line that ends with a bare carriage return, as
; programs leave a line they meant to write over.
        org 0x0100
        ld de,Line
        ld c,9
        jp 0x0005
Line:   defm "progress 100%",13,"$"
