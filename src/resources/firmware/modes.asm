; ==========================================================================
; MODES: a picture of the three line modes and the palette.
;
; It is drawn in RAM pages 7-9 with a line table of its own; the console's
; line table waits at LTSAVE and comes back when a key is pressed, so the
; console (and its text buffer) is untouched. The table is switched at the
; vertical sync so that no frame shows half of each.
; ==========================================================================

CmdModes:
        call ExpectEnd
        call ScreenBusy
        ld hl,LT
        ld de,LTSAVE
        ld bc,LTEND-LT
        ldir
        ld a,0x80|MODEPAGE      ; the picture's pages cleared
        call ClearPages
        call WaitVSync
        ld a,MODEPAGE
        call BuildLineTable
        ld hl,ModesTexts        ; the texts: row, column, mask, text
mo_text:
        ld a,(hl)
        cp 0xFF
        jr z,mo_bands
        ld b,a
        inc hl
        ld c,(hl)
        inc hl
        ld e,(hl)
        inc hl
        call DrawString
        jr mo_text
mo_bands:
        ld b,3
        ld hl,Band0
        call FillBand
        ld b,7
        ld hl,Band1
        call FillBand
        ld b,7
        ld a,0x40
        call SetBandMode
        ld b,12
        ld hl,Band2
        call FillBand
        ld b,12
        ld a,0x80
        call SetBandMode
        xor a                   ; the four entries of mode 1
mo_four:
        ld (V_TMP+10),a
        add a,a                 ; column 20 x entry + 1
        add a,a
        ld c,a
        add a,a
        add a,a
        add a,c
        inc a
        ld c,a
        ld b,9
        ld e,0
        ld hl,S_Entry
        call DrawString
        ld a,(V_TMP+10)
        add a,'0'
        call DrawChar
        inc c
        ld hl,S_IsColour
        call DrawString
        ld a,(V_TMP+10)
        call PaletteColour
        call DrawNum2
        ld a,(V_TMP+10)
        inc a
        cp 4
        jr c,mo_four
        xor a                   ; the sixteen entries of mode 2
mo_sixteen:
        ld (V_TMP+10),a
        ld c,a                  ; column 5 x entry + 1
        add a,a
        add a,a
        add a,c
        inc a
        ld c,a
        ld b,14
        ld a,(V_TMP+10)
        call DrawNum2           ; the entry
        ld b,15
        ld a,(V_TMP+10)
        call PaletteColour
        call DrawNum2           ; its colour
        ld a,(V_TMP+10)
        inc a
        cp 16
        jr c,mo_sixteen
mo_key:                         ; until a key is pressed
        call KeyPoll
        jr c,mo_back
        ei
        halt
        jr mo_key
mo_back:
        call WaitVSync
        ld hl,LTSAVE
        ld de,LT
        ld bc,LTEND-LT
        ldir
        ret

; PaletteColour: A = the hardware colour in palette entry A.
PaletteColour:
        cp 2
        jr nc,pcl_fixed
        or a
        ld a,(V_BG)
        ret z
        ld a,(V_FG)
        ret
pcl_fixed:
        push hl
        ld hl,DefaultPalette
        add a,l
        ld l,a
        jr nc,pcl_nc
        inc h
pcl_nc:
        ld a,(hl)
        pop hl
        ret

; DrawNum2: A (0-99) as two digits at row B, column C. Preserves BC DE.
DrawNum2:
        push bc
        push de
        ld l,a
        ld h,0
        ld de,V_TMP+32
        ld b,2
        call DecToMem
        xor a
        ld (de),a
        pop de
        pop bc
        push bc
        push de
        ld hl,V_TMP+32
        ld e,0
        call DrawString
        pop de
        pop bc
        ret

; FillBand: the 32 lines of text rows B and B+1 from the runs at HL: count,
; byte on even lines, byte on odd lines; a count of 0 ends them.
FillBand:
        ld (V_TMP+0),hl
        ld l,b
        ld h,0
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld (V_TMP+2),hl         ; the line
        ld b,32
fb_line:
        push bc
        ld hl,(V_TMP+2)
        call MapLine
        ex de,hl
        ld a,(V_TMP+2)
        ld c,a
        ld hl,(V_TMP+0)
fb_run:
        ld a,(hl)
        or a
        jr z,fb_next
        ld b,a
        inc hl
        ld a,(hl)
        inc hl
        bit 0,c
        jr z,fb_use
        ld a,(hl)
fb_use:
        inc hl
fb_fill:
        ld (de),a
        inc de
        djnz fb_fill
        jr fb_run
fb_next:
        ld hl,(V_TMP+2)
        inc hl
        ld (V_TMP+2),hl
        pop bc
        djnz fb_line
        jp RestBank

; SetBandMode: line mode bits A (0x40: mode 1, 0x80: mode 2) into the 32
; entries of text rows B and B+1.
SetBandMode:
        ld c,a
        call RowEntry
        inc hl                  ; (the mode is in the high byte)
        ld b,32
sbm_entry:
        ld a,(hl)
        or c
        ld (hl),a
        inc hl
        inc hl
        djnz sbm_entry
        ret

Band0:  defb 20,0x00,0x00, 20,0x88,0x22, 20,0xAA,0x55, 20,0xFF,0xFF, 0
Band1:  defb 20,0x00,0x00, 20,0x55,0x55, 20,0xAA,0xAA, 20,0xFF,0xFF, 0
Band2:  defb 5,0x00,0x00, 5,0x11,0x11, 5,0x22,0x22, 5,0x33,0x33
        defb 5,0x44,0x44, 5,0x55,0x55, 5,0x66,0x66, 5,0x77,0x77
        defb 5,0x88,0x88, 5,0x99,0x99, 5,0xAA,0xAA, 5,0xBB,0xBB
        defb 5,0xCC,0xCC, 5,0xDD,0xDD, 5,0xEE,0xEE, 5,0xFF,0xFF, 0
