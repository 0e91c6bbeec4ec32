; ==========================================================================
; The FAT12 file system of PC-format discs: geometry from the boot sector,
; the file allocation table, the root folder and subfolders, 8.3 names,
; files read and written by records of 128 bytes.
;
; Each drive has a state block (FS_A, FS_B); the one in use is copied to FS
; (FsSelect). Its FAT is kept whole in RAM page 2 (0x8000 for A, 0x9800 for
; B), one folder sector in RAM page 2 (0xB000, 0xB200) and one data sector
; in RAM page 3 (0xE000, 0xE200). Changes stay there until FsFlush writes
; them back in a fixed order: the data first, then both copies of the FAT,
; then the folder sector, so that a disc taken out half way never holds a
; folder entry that points at clusters the FAT does not give it.
;
; A failing disc (no disc, unreadable, write-protected, not FAT12, a
; damaged FAT) ends the whole operation through FsFail: the message is
; printed and control goes to V_ERRGO with the stack at V_ERRSP. Ordinary
; outcomes (no such file, a full disc or folder) come back with carry set.
; ==========================================================================

FATBUF_A:       equ 0x8000      ; RAM page 2: the FATs (12 sectors each)...
FATBUF_B:       equ 0x9800
DIRBUF_A:       equ 0xB000      ; ...and a folder sector of each drive
DIRBUF_B:       equ 0xB200
DATABUF_A:      equ 0xE000      ; RAM page 3: a data sector of each drive
DATABUF_B:      equ 0xE200
MAX_SPF:        equ 12          ; the largest FAT12 FAT: 4085 clusters

; FsInit: both drives' state blocks, nothing mounted (at start-up).
FsInit:
        ld hl,FS_A
        ld de,DriveA_Init
        call fi_block
        ld hl,FS_B
        ld de,DriveB_Init
        call fi_block
        ld hl,FS_A
        ld de,FS
        ld bc,FS_SIZE
        ldir
        ret
fi_block:
        push de
        ld d,h
        ld e,l
        inc de
        ld (hl),0
        ld bc,FS_SIZE-1
        push hl
        ldir
        pop hl
        pop de
        ld a,(de)
        ld (hl),a               ; FS_DRIVE
        push hl
        ld bc,FS_FATBUF-FS
        add hl,bc
        ex de,hl
        inc hl
        ld bc,10                ; FAT, folder and data buffers, no sectors held
        ldir
        pop hl
        ret
DriveA_Init:
        defb 0
        defw FATBUF_A,DIRBUF_A,0xFFFF,DATABUF_A,0xFFFF
DriveB_Init:
        defb 1
        defw FATBUF_B,DIRBUF_B,0xFFFF,DATABUF_B,0xFFFF

; FsSelect: drive A (0 or 1) becomes the drive in use. Clobbers BC DE HL.
FsSelect:
        ld hl,FS_DRIVE
        cp (hl)
        ret z
        push af
        ld a,(hl)
        call fs_slot
        ex de,hl
        ld hl,FS
        ld bc,FS_SIZE
        ldir
        pop af
        call fs_slot
        ld de,FS
        ld bc,FS_SIZE
        ldir
        ret
fs_slot:
        ld hl,FS_A
        or a
        ret z
        ld hl,FS_B
        ret

; FsFail: a disc failure: the message at HL, then on to V_ERRGO.
FsFail:
        xor a
        ld (V_DISCBUSY),a
        ld a,(V_QUIET)
        dec a                   ; 1: a program's name alone: an unknown command
        jp z,UnknownCommand
        dec a                   ; 2: a check that says nothing
        call nz,PrintDiscMsg
        ld sp,(V_ERRSP)
        ld hl,(V_ERRGO)
        jp (hl)

; FsRead / FsWrite: ReadLba / WriteLba that fail through FsFail.
FsRead:
        call ReadLba
        ret nc
        jr FsFail
FsWrite:
        call WriteLba
        ret nc
        jr FsFail

; FsMount: read the boot sector and the FAT of the disc in the drive in use
; and check them. Whatever was held for the drive is forgotten.
FsMount:
        call FsForget
        ld (FS_RATE),a          ; high density first
        ld a,2                  ; (sector 0 is C0 H0 R1 whatever the geometry)
        ld (FS_HEADS),a
        ld (FS_SPT),a
        ld hl,0
        ld de,(FS_DATABUF)
        call ReadLba
        jr nc,fm_read
        ld de,S_FsReadErr       ; unreadable at 500 kbit/s: try 250
        or a
        sbc hl,de
        add hl,de
        jr nz,FsFail
        ld a,2
        ld (FS_RATE),a
        ld hl,0
        ld de,(FS_DATABUF)
        call FsRead
fm_read:
        ld ix,(FS_DATABUF)
        ld a,(ix+11)            ; 512 bytes a sector
        or a
        jp nz,fm_notfat
        ld a,(ix+12)
        cp 2
        jp nz,fm_notfat
        ld a,(ix+13)            ; sectors a cluster: 1, 2, 4 ... 64
        ld b,0
fm_spc:
        srl a
        jr c,fm_spcbit
        inc b
        ld c,a
        ld a,b
        cp 7
        jp nc,fm_notfat
        ld a,c
        jr fm_spc
fm_spcbit:
        or a
        jp nz,fm_notfat         ; more than one bit
        ld a,b
        ld (FS_SPCSH),a
        ld a,(ix+13)
        ld (FS_SPC),a
        ld l,(ix+14)            ; reserved sectors
        ld h,(ix+15)
        ld a,h
        or l
        jp z,fm_notfat
        ld (FS_FATSTART),hl
        ld a,(ix+16)            ; one or two FATs
        ld (FS_NFATS),a
        dec a
        cp 2
        jp nc,fm_notfat
        ld l,(ix+17)            ; root entries: 16 to 4080, a multiple of 16
        ld h,(ix+18)
        ld (FS_ROOTENTS),hl
        ld a,l
        and 15
        jp nz,fm_notfat
        ld a,h
        cp 16
        jp nc,fm_notfat
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,h                  ; entries / 16
        or a
        jp z,fm_notfat
        ld (FS_ROOTSECS),a
        ld l,(ix+19)            ; total sectors
        ld h,(ix+20)
        ld a,h
        or l
        jr nz,fm_total
        ld a,(ix+34)            ; the 32-bit count: a floppy's fits 16 bits
        or (ix+35)
        jp nz,fm_notfat
        ld l,(ix+32)
        ld h,(ix+33)
fm_total:
        ld (FS_TOTAL),hl
        ld a,(ix+21)            ; media
        ld (FS_MEDIA),a
        cp 0xF0
        jp c,fm_notfat
        ld a,(ix+23)            ; sectors a FAT: 1-12
        or a
        jp nz,fm_notfat
        ld a,(ix+22)
        or a
        jp z,fm_notfat
        cp MAX_SPF+1
        jp nc,fm_notfat
        ld (FS_SPF),a
        ld a,(ix+25)            ; sectors a track: 1-63
        or a
        jp nz,fm_notfat
        ld a,(ix+24)
        or a
        jp z,fm_notfat
        cp 64
        jp nc,fm_notfat
        ld (FS_SPT),a
        ld a,(ix+27)            ; heads: 1 or 2
        or a
        jp nz,fm_notfat
        ld a,(ix+26)
        dec a
        cp 2
        jp nc,fm_notfat
        inc a
        ld (FS_HEADS),a
        ld a,(FS_SPF)           ; root = FAT start + FATs x sectors a FAT
        ld e,a
        ld d,0
        ld hl,(FS_FATSTART)
        add hl,de
        ld a,(FS_NFATS)
        dec a
        jr z,fm_onefat
        add hl,de
fm_onefat:
        ld (FS_ROOTSTART),hl
        ld a,(FS_ROOTSECS)
        ld e,a
        add hl,de
        ld (FS_DATASTART),hl
        ex de,hl
        ld hl,(FS_TOTAL)        ; clusters = (total - data start) / cluster
        or a
        sbc hl,de
        jp c,fm_notfat
        jp z,fm_notfat
        ld a,(FS_SPCSH)
        or a
fm_shift:
        jr z,fm_clusters
        srl h
        rr l
        dec a
        jr fm_shift
fm_clusters:
        ld a,h
        or l
        jp z,fm_notfat
        ld de,4085
        or a
        sbc hl,de
        add hl,de
        jp nc,fm_notfat         ; FAT16 or larger
        ld (FS_CLUSTERS),hl
        inc hl                  ; the FAT must hold clusters + 2 entries:
        inc hl                  ; 3 x (clusters + 2) <= 1024 x sectors a FAT
        ld d,h
        ld e,l
        add hl,hl
        add hl,de
        ex de,hl
        ld a,(FS_SPF)
        add a,a
        add a,a
        ld h,a
        ld l,0
        or a
        sbc hl,de
        jp c,fm_notfat
        ld hl,(FS_FATSTART)     ; the first FAT...
        call FatLoad
        call FatCheck
        jr nc,fm_good
        ld a,(FS_NFATS)         ; ...or, when it is damaged, the second
        dec a
        jr z,fm_damaged
        ld hl,(FS_FATSTART)
        ld a,(FS_SPF)
        ld e,a
        ld d,0
        add hl,de
        call FatLoad
        call FatCheck
        jr c,fm_damaged
fm_good:
        ld hl,2
        ld (FS_FREEHINT),hl
        ld a,1
        ld (FS_MOUNTED),a
        ret
fm_notfat:
        ld hl,S_FsNotFat
        jp FsFail
fm_damaged:
        ld hl,S_FsDamaged
        jp FsFail

; FatLoad: the FAT from sector HL on into the drive's FAT buffer.
FatLoad:
        ld de,(FS_FATBUF)
        ld a,(FS_SPF)
fl_sector:
        push af
        call FsRead
        inc hl
        inc d
        inc d
        pop af
        dec a
        jr nz,fl_sector
        ret

; FatCheck: carry when the FAT in the buffer is damaged: its first entry
; does not name the media, or an entry points at no cluster.
FatCheck:
        ld hl,(FS_FATBUF)
        ld a,(FS_MEDIA)
        cp (hl)
        scf
        ret nz
        ld hl,2
fc_entry:
        push hl
        call FatGet
        ld a,h                  ; 0xFF7-0xFFF: bad, end of chain
        cp 0x0F
        jr nz,fc_value
        ld a,l
        cp 0xF7
        jr nc,fc_ok
fc_value:
        ld a,h
        or l
        jr z,fc_ok              ; free
        call ClusterOk
        jr c,fc_bad
fc_ok:
        pop hl
        inc hl
        ex de,hl
        ld hl,(FS_CLUSTERS)
        inc hl
        or a
        sbc hl,de
        ex de,hl
        jr nc,fc_entry
        or a
        ret
fc_bad:
        pop hl
        scf
        ret

; FsForget: what is held for the drive in use is forgotten (after it was
; written back): the next access reads the disc again. FsForgetAll: both.
FsForgetAll:
        ld a,(FS_DRIVE)
        push af
        xor a
        call FsSelect
        call FsForget
        ld a,1
        call FsSelect
        call FsForget
        pop af
        jp FsSelect
FsForget:
        xor a
        ld (FS_MOUNTED),a
        ld (FS_RO),a
        ld (FS_WOK),a
        ld (FS_FATDIRTY),a
        ld (FS_DIRDIRTY),a
        ld (FS_DATADIRTY),a
        ld hl,0xFFFF
        ld (FS_DIRSEC),hl
        ld (FS_DATASEC),hl
        ret

; FsNeed: the drive in use mounted (once; FsMount reads it again).
FsNeed:
        ld a,(FS_MOUNTED)
        or a
        ret nz
        jp FsMount

; FsFlush: everything changed on the drive in use written back: the data
; sector, both copies of the FAT, the folder sector.
FsFlush:
        ld a,(FS_DATADIRTY)
        or a
        jr z,ff_fat
        ld hl,(FS_DATASEC)
        ld de,(FS_DATABUF)
        call FsWrite
        xor a
        ld (FS_DATADIRTY),a
ff_fat:
        ld a,(FS_FATDIRTY)
        or a
        jr z,ff_dir
        ld hl,(FS_FATSTART)
        ld a,(FS_NFATS)
ff_copy:
        push af
        ld de,(FS_FATBUF)
        ld a,(FS_SPF)
ff_sector:
        push af
        call FsWrite
        inc hl
        inc d
        inc d
        pop af
        dec a
        jr nz,ff_sector
        pop af
        dec a
        jr nz,ff_copy
        xor a
        ld (FS_FATDIRTY),a
ff_dir:
        ld a,(FS_DIRDIRTY)
        or a
        ret z
        ld hl,(FS_DIRSEC)
        ld de,(FS_DIRBUF)
        call FsWrite
        xor a
        ld (FS_DIRDIRTY),a
        ret

; FsFlushAll: both drives written back; the drive in use stays.
FsFlushAll:
        ld a,(FS_DRIVE)
        push af
        xor a
        call ffa_drive
        ld a,1
        call ffa_drive
        pop af
        jp FsSelect
ffa_drive:
        call FsSelect
        jp FsFlush

; FsCheckWrite: fails unless the disc in the drive in use may be written.
FsCheckWrite:
        ld a,(FS_RO)
        or a
        ld hl,S_FsReadOnly
        jp nz,FsFail
        call DiscOn
        jp c,FsFail
        call SenseFsDrive
        push af
        call DiscDone
        pop af
        ld hl,S_FsNoAnswer
        jp c,FsFail
        bit 6,a
        ret z
        ld hl,S_FsProtected
        jp FsFail

; ------------------------------------------------------------ the FAT

; FatGet: HL = the FAT entry of cluster HL. Preserves BC DE.
FatGet:
        push de
        ld d,h
        ld e,l
        srl d
        rr e                    ; carry: an odd cluster
        push af
        add hl,de               ; cluster x 1.5
        ld de,(FS_FATBUF)
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        pop af
        jr nc,fg_even
        srl d
        rr e
        srl d
        rr e
        srl d
        rr e
        srl d
        rr e
        jr fg_end
fg_even:
        ld a,d
        and 0x0F
        ld d,a
fg_end:
        ex de,hl
        pop de
        ret

; FatSet: the FAT entry of cluster HL becomes DE. Preserves BC DE HL.
FatSet:
        push bc
        push hl
        ld b,h
        ld c,l
        srl b
        rr c
        push af
        add hl,bc
        ld bc,(FS_FATBUF)
        add hl,bc
        pop af
        jr c,fs_odd
        ld (hl),e
        inc hl
        ld a,(hl)
        and 0xF0
        ld c,a
        ld a,d
        and 0x0F
        or c
        ld (hl),a
        jr fs_set
fs_odd:
        ld a,e
        add a,a
        add a,a
        add a,a
        add a,a
        ld c,a
        ld a,(hl)
        and 0x0F
        or c
        ld (hl),a
        inc hl
        ld a,e
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        ld c,a
        ld a,d
        add a,a
        add a,a
        add a,a
        add a,a
        or c
        ld (hl),a
fs_set:
        ld a,1
        ld (FS_FATDIRTY),a
        pop hl
        pop bc
        ret

; ClusterOk: carry clear when HL is a cluster of the disc (2 to
; clusters + 1). Preserves BC DE HL.
ClusterOk:
        push de
        ld a,h
        or a
        jr nz,co_high
        ld a,l
        cp 2
        jr c,co_end
co_high:
        ex de,hl
        ld hl,(FS_CLUSTERS)
        inc hl
        or a
        sbc hl,de               ; carry when beyond the last
        ex de,hl
co_end:
        pop de
        ret

; NextCluster: HL = the cluster after HL in its chain; carry at the end
; of the chain. A chain that runs into a free, bad or unknown cluster
; means a damaged FAT: FsFail. Preserves BC DE.
NextCluster:
        call FatGet
        ld a,h
        cp 0x0F
        jr nz,nc_check
        ld a,l
        cp 0xF8
        ccf
        ret c                   ; end of chain
nc_check:
        call ClusterOk
        ret nc
        ld hl,S_FsDamaged
        jp FsFail

; FatAlloc: HL = a free cluster, now the end of a chain; carry when the
; disc is full. Preserves BC DE.
FatAlloc:
        push de
        push bc
        ld hl,(FS_FREEHINT)
        call ClusterOk
        jr nc,fa_from
        ld hl,2
fa_from:
        ld bc,(FS_CLUSTERS)     ; at most every cluster once
fa_look:
        push hl
        call FatGet
        ld a,h
        or l
        pop hl
        jr z,fa_found
        inc hl
        call ClusterOk
        jr nc,fa_next
        ld hl,2
fa_next:
        dec bc
        ld a,b
        or c
        jr nz,fa_look
        pop bc
        pop de
        scf
        ret
fa_found:
        ld de,0xFFF
        call FatSet
        push hl
        inc hl
        ld (FS_FREEHINT),hl
        pop hl
        pop bc
        pop de
        or a
        ret

; FatFreeChain: every cluster of the chain from HL made free.
FatFreeChain:
        ld bc,(FS_CLUSTERS)
ffc_next:
        call ClusterOk
        ret c
        push hl
        call FatGet
        ex (sp),hl
        ld de,0
        call FatSet
        pop hl
        dec bc
        ld a,b
        or c
        jr nz,ffc_next
        ret

; FreeClusters: HL = the number of free clusters.
FreeClusters:
        ld hl,2
        ld bc,0
        ld de,(FS_CLUSTERS)
fcl_next:
        push hl
        call FatGet
        ld a,h
        or l
        pop hl
        jr nz,fcl_used
        inc bc
fcl_used:
        inc hl
        dec de
        ld a,d
        or e
        jr nz,fcl_next
        ld h,b
        ld l,c
        ret

; ClusterLba: HL = the first sector of cluster HL. Preserves BC DE.
ClusterLba:
        dec hl
        dec hl
        ld a,(FS_SPCSH)
        or a
cl_shift:
        jr z,cl_add
        add hl,hl
        dec a
        jr cl_shift
cl_add:
        push de
        ld de,(FS_DATASTART)
        add hl,de
        pop de
        ret

; ------------------------------------------------------------ sectors held

; DirSector: HL = the drive's folder buffer holding sector HL. A changed
; sector it held before is written back first (after the data and the FAT).
DirSector:
        ld de,(FS_DIRSEC)
        or a
        sbc hl,de
        add hl,de
        jr z,dsec_have
        ld a,(FS_DIRDIRTY)
        or a
        jr z,dsec_load
        push hl
        call FsFlush
        pop hl
dsec_load:
        ld de,0xFFFF
        ld (FS_DIRSEC),de
        ld de,(FS_DIRBUF)
        call FsRead
        ld (FS_DIRSEC),hl
dsec_have:
        ld hl,(FS_DIRBUF)
        ret

; DataSector: HL = the drive's data buffer holding sector HL; with A = 1
; the sector is not read but starts as 512 zeros (it is new).
DataSector:
        ld de,(FS_DATASEC)
        or a
        sbc hl,de
        add hl,de
        jr z,dts_have
        push af
        push hl
        ld a,(FS_DATADIRTY)
        or a
        jr z,dts_load
        ld hl,(FS_DATASEC)
        ld de,(FS_DATABUF)
        call FsWrite
        xor a
        ld (FS_DATADIRTY),a
dts_load:
        pop hl
        pop af
        ld de,0xFFFF
        ld (FS_DATASEC),de
        ld de,(FS_DATABUF)
        or a
        jr nz,dts_new
        call FsRead
        jr dts_now
dts_new:
        push hl
        ld h,d
        ld l,e
        inc de
        ld (hl),0
        ld bc,511
        ldir
        pop hl
dts_now:
        ld (FS_DATASEC),hl
dts_have:
        ld hl,(FS_DATABUF)
        ret

; ------------------------------------------------------------ folders

; DirEntryPtr: HL = the address of entry HL of the folder V_DCLUS (0: the
; root, 0xFFFF: none), its sector held; carry when the folder has no such
; entry.
DirEntryPtr:
        ld (V_DIDX),hl
        ld de,(V_DCLUS)
        ld a,d
        and e
        inc a
        scf
        ret z                   ; 0xFFFF: a user area's folder not made yet
        ld a,d
        or e
        jr nz,dep_sub
        ld de,(FS_ROOTENTS)     ; the root: a fixed number of entries
        or a
        sbc hl,de
        ccf
        ret c
        ld hl,(V_DIDX)
        call dep_sector
        ld de,(FS_ROOTSTART)
        add hl,de
        jr dep_read
dep_sub:
        call dep_sector         ; HL = sector of the folder (entry / 16)
        ld a,(FS_SPC)
        dec a
        and l
        ld (V_TMPB),a           ; the sector in its cluster
        ld a,(FS_SPCSH)
        or a
dep_cl:
        jr z,dep_walk
        srl h
        rr l
        dec a
        jr dep_cl
dep_walk:
        ld b,h                  ; BC = the cluster's place in the chain
        ld c,l
        ld hl,(V_DCLUS)
dep_step:
        ld a,b
        or c
        jr z,dep_there
        call NextCluster
        ret c                   ; the folder ends before
        dec bc
        jr dep_step
dep_there:
        call ClusterLba
        ld a,(V_TMPB)
        ld e,a
        ld d,0
        add hl,de
dep_read:
        call DirSector
        ld a,(V_DIDX)
        and 15
        add a,a                 ; x 32
        add a,a
        add a,a
        add a,a
        ld e,a
        ld d,0
        ex de,hl
        add hl,hl
        add hl,de
        or a
        ret
dep_sector:                     ; HL = HL / 16
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        ret

; DirSearch: from entry HL of the folder V_DCLUS on, the first one whose
; name matches V_NAME ('?' matches any character) and whose kind V_WANT
; allows (bit 0 files, bit 1 folders). HL = the entry, V_DIDX its index;
; carry when there is none. Free entries, labels, long-name parts and the
; "." and ".." entries are passed over.
DirSearch:
        push hl
        call DirEntryPtr
        pop de
        ret c
        ld a,(hl)
        or a
        scf
        ret z                   ; the end of the folder
        cp 0xE5
        jr z,dsr_next
        cp '.'
        jr z,dsr_next
        push hl
        ld bc,11
        add hl,bc
        ld a,(hl)
        pop hl
        cp 0x0F
        jr z,dsr_next
        bit 3,a
        jr nz,dsr_next
        ld c,1                  ; a file...
        bit 4,a
        jr z,dsr_kind
        ld c,2                  ; ...or a folder
dsr_kind:
        ld a,(V_WANT)
        and c
        jr z,dsr_next
        call NameMatch
        ret z
dsr_next:
        ex de,hl
        inc hl
        jr DirSearch

; NameMatch: Z when the 11 characters at HL match V_NAME (bit 7 of each
; ignored). Preserves BC DE HL.
NameMatch:
        push bc
        push de
        push hl
        ld de,V_NAME
        ld b,11
nm_next:
        ld a,(de)
        and 0x7F
        cp '?'
        jr z,nm_ok
        ld c,a
        ld a,(hl)
        and 0x7F
        cp c
        jr nz,nm_end
nm_ok:
        inc hl
        inc de
        djnz nm_next
nm_end:
        pop hl
        pop de
        pop bc
        ret

; DirFindName: the first entry of the folder V_DCLUS named exactly V_NAME,
; file or folder. HL = it, carry when none.
DirFindName:
        ld a,3
        ld (V_WANT),a
        ld hl,0
        jr DirSearch

; DirNewEntry: a free entry of the folder V_DCLUS named V_NAME, an empty
; file dated now: HL = it, V_DIDX its index. A full subfolder gets one
; more cluster; carry when the root is full or the disc has no room.
DirNewEntry:
        ld hl,0
dne_look:
        push hl
        call DirEntryPtr
        pop de
        jr c,dne_grow
        ld a,(hl)
        or a
        jr z,dne_found
        cp 0xE5
        jr z,dne_found
        ex de,hl
        inc hl
        jr dne_look
dne_grow:
        ld hl,(V_DCLUS)
        ld a,h
        or l
        scf
        ret z                   ; the root is full
        ld a,h
        and l
        inc a
        scf
        ret z                   ; (no folder: MakeFile makes it first)
        push de                 ; (the index past the last entry)
dne_last:
        ld b,h                  ; find the last cluster of the folder
        ld c,l
        call NextCluster
        jr nc,dne_last
        push bc
        call FatAlloc
        jr c,dne_full
        call ZeroCluster        ; the new cluster: every sector zeros...
        ex de,hl                ; ...before the folder's last cluster
        pop hl                  ; leads to it
        call FatSet
        pop hl                  ; the index of the first new entry
        push hl
        call DirEntryPtr
        pop de
        jr c,dne_nope
dne_found:
        push hl
        ld d,h
        ld e,l
        inc de
        ld (hl),0
        ld bc,31
        ldir
        pop hl
        push hl
        ex de,hl
        ld hl,V_NAME
        ld bc,11
        ldir
        ex de,hl
        ld (hl),0x20            ; archive
        pop hl
        call EntryStamp
        or a
        ret
dne_full:
        pop bc
        pop de
dne_nope:
        scf
        ret

; EntryCluster: HL = the first cluster of the folder entry at HL; Z when
; it is 0. Changes BC.
EntryCluster:
        ld bc,26
        add hl,bc
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        or h
        ret

; ZeroCluster: every sector of cluster HL written as zeros, through the
; folder buffer (which then holds no sector; what it held is written
; first). Keeps HL.
ZeroCluster:
        push hl
        call FsFlush
        ld hl,0xFFFF
        ld (FS_DIRSEC),hl
        ld hl,(FS_DIRBUF)
        ld d,h
        ld e,l
        inc de
        ld (hl),0
        ld bc,511
        ldir
        pop hl
        push hl
        call ClusterLba
        ld de,(FS_DIRBUF)
        ld a,(FS_SPC)
zc_sector:
        push af
        call FsWrite
        inc hl
        pop af
        dec a
        jr nz,zc_sector
        pop hl
        ret

; EntryStamp: the folder entry at HL dated now and its sector marked
; changed. Preserves HL.
EntryStamp:
        push hl
        call ReadClock
        ld bc,22
        add hl,bc
        ld a,(V_CLOCK+5)        ; time: hhhhhmmm mmmsssss
        ld e,a
        ld d,0
        ex de,hl
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,(V_CLOCK+6)
        srl a
        or l
        ld l,a
        ld a,(V_CLOCK+4)
        add a,a
        add a,a
        add a,a
        or h
        ld h,a
        ex de,hl
        ld (hl),e
        inc hl
        ld (hl),d
        inc hl
        ld a,(V_CLOCK+2)        ; date: yyyyyyym mmmddddd
        ld e,a
        ld d,0
        ex de,hl
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,(V_CLOCK+3)
        or l
        ld l,a
        ld a,(V_CLOCK)
        sub 1980&255
        add a,a
        or h
        ld h,a
        ex de,hl
        ld (hl),e
        inc hl
        ld (hl),d
        ld a,1
        ld (FS_DIRDIRTY),a
        pop hl
        ret

; ------------------------------------------------------------ names and paths

; ParseName: the 8.3 name at HL into V_NAME (11 characters, upper case,
; padded with spaces; '*' fills its part with '?'). It ends at a space, the
; end of the line, a backslash or '/'; A = that character, HL at it. Carry when
; the name has no characters; FsFail when it is not an 8.3 name.
ParseName:
        push hl
        ld hl,V_NAME
        ld b,11
pn_blank:
        ld (hl),' '
        inc hl
        djnz pn_blank
        pop hl
        xor a
        ld (V_TMPB),a           ; 1 after the dot
        ld de,V_NAME
        ld c,8                  ; room left in this part
        ld b,0                  ; characters taken
pn_next:
        ld a,(hl)
        call NameEnd
        jr z,pn_end
        inc hl
        cp '.'
        jr z,pn_dot
        cp '*'
        jr z,pn_star
        call NameChar
        jr c,pn_bad
        inc c
        dec c
        jr z,pn_bad             ; too long
        ld (de),a
        inc de
        dec c
        inc b
        jr pn_next
pn_star:
        ld a,c
        or a
        jr z,pn_next
        ld a,'?'
        ld (de),a
        inc de
        dec c
        inc b
        jr pn_star
pn_dot:
        ld a,(V_TMPB)           ; a second dot, or no name before it?
        or a
        jr nz,pn_bad
        ld a,b
        or a
        jr z,pn_bad
        inc a
        ld (V_TMPB),a
        ld de,V_NAME+8
        ld c,3
        jr pn_next
pn_end:
        ld c,a
        ld a,b
        or a
        ld a,c
        scf
        ret z
        or a
        ret
pn_bad:
        ld a,(V_QUIET)
        or a
        jp nz,UnknownCommand
        ld hl,S_BadName
        jp Fail

; NameEnd: Z when A ends a name (0, space, backslash, '/', '=').
NameEnd:
        or a
        ret z
        cp ' '
        ret z
        cp 0x5C
        ret z
        cp '='
        ret z
        cp '/'
        ret

; NameChar: A upper-cased; carry when a name cannot hold it.
NameChar:
        cp 'a'
        jr c,nch_upper
        cp 'z'+1
        jr nc,nch_upper
        sub 0x20
nch_upper:
        cp '?'
        ret z
        cp '0'
        jr c,nch_punct
        cp '9'+1
        ccf
        ret nc
        cp 'A'
        jr c,nch_punct
        cp 'Z'+1
        ccf
        ret nc
nch_punct:
        push hl
        push bc
        ld hl,NamePunct
        ld b,NamePunctEnd-NamePunct
nch_look:
        cp (hl)
        jr z,nch_found
        inc hl
        djnz nch_look
        pop bc
        pop hl
nch_no:
        scf
        ret
nch_found:
        pop bc
        pop hl
        or a
        ret
NamePunct:
        defm "!#$%&'()-@^_`{}~"
NamePunctEnd:

; ParsePath: [d:][\][folder\...]name at HL. The drive (A or B; V_PATHDEF,
; the current one, unless given) becomes the drive in use and is mounted
; afresh, V_DCLUS is the folder and V_NAME the last part ("????????.???"
; when the path ends at a folder). A path that names no folder is in the
; current user area (UserFolder: V_DCLUS 0xFFFF when its folder is not
; there yet; V_DBASE the main folder). HL after the path.
ParsePath:
        call SkipSpaces
        ld a,(V_PATHDEF)
        ld c,a
        inc hl
        ld a,(hl)
        dec hl
        cp ':'
        jr nz,pp_drive
        ld a,(hl)
        and 0xDF
        sub 'A'
        cp 2
        jr nc,pp_nodrive
        ld c,a
        inc hl
        inc hl
pp_drive:
        push hl
        ld a,c
        call FsSelect
        call FsMount
        pop hl
        ld de,0
        ld (V_DCLUS),de
        ld a,(V_USER)           ; the user area, unless a folder is named
        ld (V_PATHUSER),a
        ld a,(hl)
        cp 0x5C
        jr z,pp_root
        cp '/'
        jr nz,pp_part
pp_root:
        inc hl
pp_folders:
        xor a
        ld (V_PATHUSER),a
pp_part:
        call ParseName
        jr c,pp_all
        cp 0x5C
        jr z,pp_folder
        cp '/'
        jr nz,pp_user           ; the last part (no backslash or '/' after it)
pp_folder:
        inc hl
        push hl
        ld a,2                  ; a folder of that name
        ld (V_WANT),a
        ld hl,0
        call DirSearch
        jr c,pp_nofolder
        ld bc,26
        add hl,bc
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld (V_DCLUS),de
        pop hl
        jr pp_folders
pp_all:
        push hl
        ld hl,V_NAME
        ld b,11
pp_q:
        ld (hl),'?'
        inc hl
        djnz pp_q
        pop hl
pp_user:
        ld a,(V_PATHUSER)
        call UserFolder
        or a
        ret
pp_nofolder:
        ld hl,S_NoFolder
        jp FsFail
pp_nodrive:
        ld hl,S_BadDrive
        jp Fail

; ------------------------------------------------------------ files

; A file is followed in a file control block as CP/M programs keep them
; (36 bytes); V_FCB is the firmware's working copy. Bytes 16-31, which
; CP/M leaves to the system, hold where the file is:
FCB_EX:         equ 12
FCB_S2:         equ 14
FCB_RC:         equ 15
FCB_FIRST:      equ 16      ; (2) first cluster, 0 for an empty file
FCB_SIZE:       equ 18      ; (3) length in bytes
FCB_MAGIC:      equ 21      ; FCB_OPEN once opened
FCB_DIDX:       equ 22      ; (2) its folder entry
FCB_DCLUS:      equ 24      ; (2) its folder (0: the root)
FCB_CUR:        equ 26      ; (2) a cluster of the file...
FCB_CURIDX:     equ 28      ; (2) ...and its place in the chain
FCB_DRIVE:      equ 30
FCB_ATTR:       equ 31      ; the entry's attributes
FCB_CR:         equ 32
FCB_R0:         equ 33
FCB_OPEN:       equ 0x16

; FileOpenEntry: V_FCB follows the file of the folder entry at HL (index
; V_DIDX of folder V_DCLUS); its name is copied into the FCB.
FileOpenEntry:
        ld de,V_FCB+1
        ld bc,11
        ldir                    ; HL at the attributes
        ld a,(hl)
        ld (V_FCB+FCB_ATTR),a
        ld bc,26-11
        add hl,bc
        ld de,V_FCB+FCB_FIRST
        ldi
        ldi
        ld de,V_FCB+FCB_CUR
        dec hl
        dec hl
        ldi
        ldi
        ld de,V_FCB+FCB_SIZE
        ldi
        ldi
        ldi
        ld a,(hl)               ; 16 MB or more: not on a floppy
        or a
        jr z,foe_size
        ld a,0xFF
        ld (V_FCB+FCB_SIZE),a
        ld (V_FCB+FCB_SIZE+1),a
        ld (V_FCB+FCB_SIZE+2),a
foe_size:
        ld hl,0
        ld (V_FCB+FCB_CURIDX),hl
        ld hl,(V_DIDX)
        ld (V_FCB+FCB_DIDX),hl
        ld hl,(V_DCLUS)
        ld (V_FCB+FCB_DCLUS),hl
        ld a,(FS_DRIVE)
        ld (V_FCB+FCB_DRIVE),a
        ld a,FCB_OPEN
        ld (V_FCB+FCB_MAGIC),a
        ret

; FileRecords: HL = the file's length in records of 128 bytes (the last
; one may be partial), at most 0xFFFF.
FileRecords:
        ld hl,(V_FCB+FCB_SIZE)
        ld a,(V_FCB+FCB_SIZE+2)
        ld de,127
        add hl,de
        adc a,0
        add hl,hl               ; / 128: shift left once, take the upper bytes
        rla
        jr c,frc_big
        ld l,h
        ld h,a
        ret
frc_big:
        ld hl,0xFFFF
        ret

; FileLocate: sector and offset of record HL of the file: HL = the sector,
; BC = the offset in it (0, 128, 256, 384). With A = 1 missing clusters
; are added (carry when the disc is full); with A = 0 carry when the chain
; ends before.
FileLocate:
        ld (V_ALLOC),a
        ld a,l
        and 3                   ; the offset: (record AND 3) x 128
        rrca
        ld b,a
        and 0x80
        ld c,a
        ld a,b
        and 1
        ld b,a
        push bc
        srl h                   ; HL = the sector of the file
        rr l
        srl h
        rr l
        ld a,(FS_SPC)
        dec a
        and l
        push af                 ; the sector in its cluster
        ld a,(FS_SPCSH)
        or a
flo_shift:
        jr z,flo_index
        srl h
        rr l
        dec a
        jr flo_shift
flo_index:
        ex de,hl                ; DE = the cluster's place in the chain
        ld bc,(V_FCB+FCB_CUR)
        ld a,b
        or c
        jr z,flo_first
        ld hl,(V_FCB+FCB_CURIDX)
        push hl
        or a
        sbc hl,de
        pop hl
        jr z,flo_found
        jr c,flo_walk           ; the one held is before: go on from it
flo_first:
        ld hl,(V_FCB+FCB_FIRST)
        ld b,h
        ld c,l
        ld hl,0
        ld a,b
        or c
        jr nz,flo_walk
        ld a,(V_ALLOC)          ; an empty file
        or a
        jr z,flo_end
        call FatAlloc
        jr c,flo_end
        ld (V_FCB+FCB_FIRST),hl
        ld b,h
        ld c,l
        ld hl,0
        jr flo_walk
flo_walk:                       ; BC = cluster number HL of the chain
        push hl
        or a
        sbc hl,de
        pop hl
        jr z,flo_found
        push hl
        ld h,b
        ld l,c
        call NextCluster
        jr nc,flo_step
        ld a,(V_ALLOC)          ; the chain ends
        or a
        jr z,flo_end1
        call FatAlloc
        jr c,flo_end1
        push de
        ld d,h
        ld e,l
        ld h,b
        ld l,c
        call FatSet             ; the chain's end leads to the new cluster
        ex de,hl
        pop de
flo_step:
        ld b,h
        ld c,l
        pop hl
        inc hl
        jr flo_walk
flo_found:
        ld (V_FCB+FCB_CURIDX),hl
        ld (V_FCB+FCB_CUR),bc
        ld h,b
        ld l,c
        call ClusterLba
        pop af
        ld e,a
        ld d,0
        add hl,de
        pop bc
        or a
        ret
flo_end1:
        pop hl
flo_end:
        pop af
        pop bc
        scf
        ret

; FileRead: record HL of the file into V_REC; the part of the last record
; beyond the end of the file reads as 0x1A. Carry at the end of the file.
FileRead:
        push hl
        call FileRecords
        pop de
        ex de,hl
        push hl
        or a
        sbc hl,de
        pop hl
        ccf
        ret c                   ; record >= records: the end
        push hl
        xor a
        call FileLocate
        jr c,fr_short
        push bc
        xor a
        call DataSector
        pop bc
        add hl,bc
        ld de,V_REC
        ld bc,128
        ldir
        pop hl                  ; the last, partial record?
        inc hl
        ld a,(V_FCB+FCB_SIZE)
        and 0x7F
        ret z
        ld c,a
        push hl
        call FileRecords
        pop de
        or a
        sbc hl,de
        jr z,frd_last
        or a
        ret
frd_last:
        ld a,c
        ld hl,V_REC
        ld e,a
        ld d,0
        add hl,de
        ld a,128
        sub c
        ld b,a
frd_pad:
        ld (hl),0x1A
        inc hl
        djnz frd_pad
        or a
        ret
fr_short:                       ; the chain is shorter than the length
        pop hl
        ld hl,S_FsDamaged
        jp FsFail

; FileWrite: V_REC as record HL of the file. Records between the end of
; the file and HL are written as zeros first. Carry when the disc is full.
FileWrite:
        ld (V_WREC),hl
fw_gap:
        call FileRecords
        ld a,(V_FCB+FCB_SIZE)   ; a partial last record is rewritten whole
        and 0x7F
        jr z,fw_whole
        dec hl
fw_whole:
        ld de,(V_WREC)
        or a
        sbc hl,de
        jr nc,fw_this           ; the record is within or right at the end
        add hl,de               ; a zero record at the end
        ld de,ZeroRecord
        call FileWriteOne
        ret c
        jr fw_gap
fw_this:
        ld hl,(V_WREC)
        ld de,V_REC
; FileWriteOne: the 128 bytes at DE as record HL, which is at most one
; past the end of the file.
FileWriteOne:
        ld (V_WSRC),de
        push hl
        call FileRecords
        pop de
        push de
        ex de,hl
        or a
        sbc hl,de               ; carry: a record before the end
        ld a,0
        jr c,fwo_old
        pop hl
        push hl
        ld a,l
        and 3
        ld a,1                  ; a new record that starts a sector
        jr z,fwo_old
        xor a
fwo_old:
        ld (V_WNEW),a
        pop hl
        push hl
        ld a,1
        call FileLocate
        jr c,fwo_full
        push bc
        ld a,(V_WNEW)
        call DataSector
        pop bc
        add hl,bc
        ex de,hl
        ld hl,(V_WSRC)
        ld bc,128
        ldir
        ld a,1
        ld (FS_DATADIRTY),a
        pop hl                  ; length = (record + 1) x 128 if longer
        inc hl
        xor a
        srl h
        rr l
        rra
        ld d,l                  ; H:L:A = the new length / 256, / 1 ...
        ld e,a                  ; new length = H D E (high to low)
        ld a,(V_FCB+FCB_SIZE+2)
        cp h
        jr c,fwo_longer
        jr nz,fwo_entry
        ld bc,(V_FCB+FCB_SIZE)
        ld a,b
        cp d
        jr c,fwo_longer
        jr nz,fwo_entry
        ld a,c
        cp e
        jr nc,fwo_entry
fwo_longer:
        ld (V_FCB+FCB_SIZE),de
        ld a,h
        ld (V_FCB+FCB_SIZE+2),a
fwo_entry:
        call FileEntryUpdate
        or a
        ret
fwo_full:
        pop hl
        call FileEntryUpdate    ; (clusters taken so far stay the file's)
        scf
        ret

; FileEntryUpdate: the file's folder entry gets its first cluster, its
; length and the date now.
FileEntryUpdate:
        ld hl,(V_FCB+FCB_DCLUS)
        ld (V_DCLUS),hl
        ld hl,(V_FCB+FCB_DIDX)
        call DirEntryPtr
        ret c
        call EntryStamp
        ld bc,11
        add hl,bc
        set 5,(hl)              ; archive
        ld bc,26-11
        add hl,bc
        ex de,hl
        ld hl,V_FCB+FCB_FIRST
        ldi
        ldi
        ld hl,V_FCB+FCB_SIZE
        ldi
        ldi
        ldi
        xor a
        ld (de),a
        ret

; FileShrink: the file in V_FCB cut to HL records, fewer than it has: the
; clusters after them freed, its length and folder entry changed (written
; at the next flush).
FileShrink:
        ld a,h
        or l
        jr z,FileTruncate
        push hl
        dec hl
        xor a
        call FileLocate         ; the cluster of the last record that stays
        pop hl
        ret c                   ; (a chain shorter than the file: left alone)
        xor a                   ; the length: records x 128
        srl h
        rr l
        rra
        ld (V_FCB+FCB_SIZE),a
        ld (V_FCB+FCB_SIZE+1),hl
        ld hl,(V_FCB+FCB_CUR)
        push hl
        call FatGet             ; what came after it...
        ex (sp),hl
        ld de,0xFFF             ; ...is no longer the file's
        call FatSet
        pop hl
        call FatFreeChain
        jr FileEntryUpdate

; FileTruncate: the file made empty (its clusters freed).
FileTruncate:
        ld hl,(V_FCB+FCB_FIRST)
        call FatFreeChain
        ld hl,0
        ld (V_FCB+FCB_FIRST),hl
        ld (V_FCB+FCB_CUR),hl
        ld (V_FCB+FCB_CURIDX),hl
        ld (V_FCB+FCB_SIZE),hl
        xor a
        ld (V_FCB+FCB_SIZE+2),a
        jr FileEntryUpdate

ZeroRecord:
        defs 128,0
