package {{PACKAGE}};

import java.util.Iterator;
import java.util.Locale;
import java.util.Map;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.tags.FluidTags;
import net.minecraft.world.entity.EquipmentSlot;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.level.Level;
import net.minecraft.world.level.block.Block;
import net.minecraft.world.level.block.Blocks;
import net.minecraft.world.level.block.state.BlockState;
import net.minecraft.world.level.material.FluidState;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.PlayerTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private record Frosted(ResourceKey<Level> dimension, UUID walker, BlockState original, Block placed) {
    }

    // Liquid turned solid under a wearer, with what it was, so it can turn back.
    private static final Map<BlockPos, Frosted> FROSTED = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static boolean matches(FluidState fluid) {
        if (!fluid.isSource()) {
            return false;
        }
        return switch ({{TARGETFLUID}}.trim().toLowerCase(Locale.ROOT)) {
            case "water" -> fluid.is(FluidTags.WATER);
            case "lava" -> fluid.is(FluidTags.LAVA);
            case "all" -> fluid.is(FluidTags.WATER) || fluid.is(FluidTags.LAVA);
            default -> false;
        };
    }

    @SubscribeEvent
    public static void onPlayerTick(PlayerTickEvent.Post event) {
        Player player = event.getEntity();
        if (!(player.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        int radius = {{RADIUS}};
        revertBehind(serverLevel, player, radius);
        if (!BuiltInRegistries.ITEM.getKey(player.getItemBySlot(EquipmentSlot.FEET).getItem()).toString().equals({{ITEM}})) {
            return;
        }
        ResourceLocation tempKey = ResourceLocation.tryParse({{TEMPBLOCK}});
        Block temp = tempKey == null ? Blocks.AIR : @regGet(BuiltInRegistries.BLOCK, tempKey);
        if (temp == null || temp == Blocks.AIR) {
            return;
        }
        BlockPos below = player.blockPosition().below();
        for (BlockPos pos : BlockPos.betweenClosed(below.offset(-radius, 0, -radius), below.offset(radius, 0, radius))) {
            BlockState state = serverLevel.getBlockState(pos);
            if (matches(state.getFluidState()) && serverLevel.getBlockState(pos.above()).isAir()) {
                FROSTED.put(pos.immutable(), new Frosted(serverLevel.dimension(), player.getUUID(), state, temp));
                serverLevel.setBlock(pos, temp.defaultBlockState(), 3);
            }
        }
    }

    // Blocks a walker has left behind (or whose walker is gone) turn back into their liquid.
    private static void revertBehind(ServerLevel level, Player player, int radius) {
        Iterator<Map.Entry<BlockPos, Frosted>> entries = FROSTED.entrySet().iterator();
        while (entries.hasNext()) {
            Map.Entry<BlockPos, Frosted> entry = entries.next();
            Frosted frosted = entry.getValue();
            if (frosted.dimension() != level.dimension() || !frosted.walker().equals(player.getUUID())) {
                continue;
            }
            if (entry.getKey().distToCenterSqr(player.position()) <= (radius + 1.5) * (radius + 1.5)) {
                continue;
            }
            if (level.getBlockState(entry.getKey()).is(frosted.placed())) {
                level.setBlock(entry.getKey(), frosted.original(), 3);
            }
            entries.remove();
        }
    }
}
