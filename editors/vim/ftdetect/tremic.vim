" TREMIC sources (.TME) and the files they include (.TMC), in any letter case.
autocmd BufNewFile,BufRead *.[Tt][Mm][Ee],*.[Tt][Mm][Cc] setfiletype tremic
