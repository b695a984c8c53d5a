package {{PACKAGE}};

«¦import java.util.Set;»
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.BlockPos;
import net.minecraft.core.Direction;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.core.registries.Registries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.server.level.ServerPlayer;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.Level;
import net.minecraft.world.level.block.Block;
import net.minecraft.world.level.block.Blocks;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
import net.neoforged.neoforge.event.tick.PlayerTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private record Portal(ResourceKey<Level> dimension) {
    }

    // The lower corner of each portal's two-wide, three-high opening.
    private static final Map<BlockPos, Portal> PORTALS = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickBlock(PlayerInteractEvent.RightClickBlock event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (event.getHitVec().getDirection() != Direction.UP) {
            return;
        }
        if (event.getLevel() instanceof ServerLevel serverLevel) {
            ResourceLocation frameKey = ResourceLocation.tryParse({{FRAMEBLOCK}});
            Block frame = frameKey == null ? Blocks.AIR : @regGet(BuiltInRegistries.BLOCK, frameKey);
            if (frame == null || frame == Blocks.AIR) {
                return;
            }
            BlockPos base = event.getPos().above();
            for (int dx = -1; dx <= 2; dx++) {
                for (int dy = 0; dy <= 4; dy++) {
                    boolean edge = dx == -1 || dx == 2 || dy == 0 || dy == 4;
                    BlockPos pos = base.offset(dx, dy, 0);
                    if (edge && serverLevel.getBlockState(pos).canBeReplaced()) {
                        serverLevel.setBlock(pos, frame.defaultBlockState(), 3);
                    }
                }
            }
            PORTALS.put(base.above(), new Portal(serverLevel.dimension()));
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onPlayerTick(PlayerTickEvent.Post event) {
        if (!(event.getEntity() instanceof ServerPlayer player) || player.tickCount % 10 != 0 || PORTALS.isEmpty()) {
            return;
        }
        ServerLevel here = player.serverLevel();
        BlockPos feet = player.blockPosition();
        for (Map.Entry<BlockPos, Portal> entry : PORTALS.entrySet()) {
            BlockPos corner = entry.getKey();
            boolean inside = entry.getValue().dimension() == here.dimension()
                    && feet.getZ() == corner.getZ()
                    && feet.getX() >= corner.getX() && feet.getX() <= corner.getX() + 1
                    && feet.getY() >= corner.getY() && feet.getY() <= corner.getY() + 2;
            if (!inside) {
                continue;
            }
            ResourceLocation dimensionKey = ResourceLocation.tryParse({{DIMENSION}});
            ServerLevel target = dimensionKey == null ? null : here.getServer().getLevel(ResourceKey.create(Registries.DIMENSION, dimensionKey));
            if (target == null || target == here) {
                return;
            }
            BlockPos spawn = «target.getSharedSpawnPos()¦target.getRespawnData().pos()»;
            player.teleportTo(target, spawn.getX() + 0.5, spawn.getY(), spawn.getZ() + 0.5, «¦Set.of(), »player.getYRot(), player.getXRot()«¦, true»);
            return;
        }
    }
}
