-- Main database (SQL dialect 3): the tables this program reads or updates. Texts are kept in
-- character set NONE: the bytes are Windows-1252 and travel unchanged.

create table USUARIOS (
    USUARIO varchar(30) not null primary key,
    CODIGO varchar(10),
    SENHA varchar(12),
    ACESSO varchar(100),
    ARQUIVO varchar(8),
    LOGADO varchar(1),
    ESTACAO varchar(15),
    CONSIST_INICIAL varchar(1),
    DEFVIDEOZEK integer
);

create table ESTACOES (
    ESTACAO varchar(3) not null primary key,
    DATBASNAM varchar(60),
    TIPO varchar(16),
    ATCAIXA varchar(60),
    ESVAZIAR varchar(3),
    EMUSO varchar(3),
    CAMINHOREQUISICAO varchar(80),
    CAMINHOOM varchar(80),
    CAMINHOECF varchar(80),
    CAMINHOSEQUENCIAL1 varchar(80),
    CAMINHO2 varchar(80),
    ROTULO1 varchar(80),
    ROTULO2 varchar(80),
    ROTULO3 varchar(80),
    ROTULO4 varchar(80),
    ROTULO5 varchar(80),
    ROTULO6 varchar(80),
    USUARIO varchar(60)
);

create table ECFS (
    CODIGOECF integer not null primary key,
    ULTIMONCUPOM integer,
    PARAM01 integer,
    PARAM02 integer,
    PARAM03 integer,
    PARAM10 varchar(60),
    PARAM11 varchar(60),
    PARAM12 varchar(60),
    PARAM13 varchar(60),
    PARAM14 varchar(60)
);

commit;
