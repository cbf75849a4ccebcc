-- Demo data: the user "demo" works at station 01, whose documents go to the printer Demo_PDF
-- and whose fiscal printer is ECF 1.

insert into USUARIOS (USUARIO, CODIGO, LOGADO, ESTACAO) values ('DEMO', '1', 'N', '01');

insert into ESTACOES (ESTACAO, DATBASNAM, TIPO, EMUSO, CAMINHOREQUISICAO, CAMINHOOM, CAMINHOECF,
                      USUARIO)
    values ('01', 'TORVANEX', 'BALCAO', 'N', 'Demo_PDF', 'Demo_PDF', '1', 'demo');

insert into ECFS (CODIGOECF, ULTIMONCUPOM, PARAM01, PARAM02, PARAM03)
    values (1, 0, 0, 0, 0);

commit;
