% Checks that every description of the chain's fields says what the schema
% (toolbox/private/chain_fields) says: the field table of the README and
% the one in chain_build's help give every field, in the schema's order,
% with its size and meaning; chain_build makes exactly those fields in that
% order (the order quenmir takes them in); chain_check measures sizes as
% the schema states them.  Run by CTest with the project folder as root.

function test_chain_schema(root)
  here = pwd();
  cd(fullfile(root, 'toolbox', 'private'));
  schema = chain_fields();
  cd(here);
  expected = [schema.names; schema.sizes; schema.meanings].';

  readme = readme_table(fileread(fullfile(root, 'README.md')));
  compare('README.md', readme, expected, sprintf('| `%s` | %s | %s |\n', expected.'{:}));
  compare('help chain_build', help_table(get_help_text('chain_build')), expected, ...
          sprintf('%%   %-16s %-8s %s\n', expected.'{:}));

  N = 4;
  chain = chain_build(N);
  expect(isequal(fieldnames(chain).', schema.names), 'chain_build makes the fields %s', strjoin(fieldnames(chain).', ', '));
  for k = 1:numel(schema.names)
    expect(isequal(size(chain.(schema.names{k})), [schema.rows(k), schema.perBody(k) * N + schema.extra(k)]), ...
           'chain_build makes %s of another size than %s', schema.names{k}, schema.sizes{k});
    grown = chain;
    grown.(schema.names{k}) = zeros(schema.rows(k) + 1, size(chain.(schema.names{k}), 2));
    refused = false;
    try
      chain_check(grown);
    catch
      refused = true;
    end
    expect(refused, 'chain_check takes %s with one row more than %s', schema.names{k}, schema.sizes{k});
  end
  fprintf('  README, chain_build''s help and chain_check agree with the schema on %d fields\n', numel(schema.names));
end

function compare(where, found, expected, table)
  same = isequal(size(found), size(expected)) && all(strcmp(found(:), expected(:)));
  expect(same, ['%s: the field table differs from toolbox/private/chain_fields.m (%d rows found).  ', ...
                'It should read, in this order:\n%s'], where, size(found, 1), table);
end

% The rows of the markdown table under the header | field | size | meaning |.
function rows = readme_table(text)
  lines = regexp(text, '\r?\n', 'split');
  start = find(strcmp(strtrim(lines), '| field | size | meaning |'), 1);
  expect(~isempty(start), 'README.md has no table with the header | field | size | meaning |');
  rows = cell(0, 3);
  for k = start + 2:numel(lines)
    cells = regexp(lines{k}, '^\|\s*`(\w+)`\s*\|\s*([^|]*?)\s*\|\s*(.*?)\s*\|\s*$', 'tokens', 'once');
    if (isempty(cells))
      break;
    end
    rows(end+1, :) = cells; %#ok<AGROW>
  end
end

% The rows of the help's table: a line "name  size  meaning", its meaning
% continued on the deeper indented lines below.
function rows = help_table(text)
  lines = regexp(text, '\n', 'split');
  start = find(~cellfun('isempty', regexp(lines, '^\s*field\s+size\s+meaning\s*$')), 1);
  expect(~isempty(start), 'help chain_build has no table headed "field size meaning"');
  rows = cell(0, 3);
  for k = start + 1:numel(lines)
    cells = regexp(lines{k}, '^\s+(\w+)\s+(\d+ x \S+)\s+(.*\S)\s*$', 'tokens', 'once');
    if (~isempty(cells))
      rows(end+1, :) = cells; %#ok<AGROW>
    elseif (~isempty(rows) && ~isempty(regexp(lines{k}, '^\s{10,}\S', 'once')))
      rows{end, 3} = [rows{end, 3}, ' ', strtrim(lines{k})];
    else
      break;
    end
  end
end
